// Two-level segregated-fit pool (to be filled in).
