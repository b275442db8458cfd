#pragma once
// The immediate-mode GUI's rectangle offsets: four 32-bit integers, the
// record a script RectOffset owns and the border, margin, padding and overflow
// of a GUIStyle, serialized as "RectOffset" with one "int" per side:
//
//   RectOffset padding;                       // all zero
//   padding.left = 4;
//   transfer.Transfer(padding, "m_Padding");  // m_Left, m_Right, m_Top, m_Bottom
//
// A plain value: any thread.
#include <cstdint>

struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};
// Script RectOffsets keep the four sides as consecutive integers in this order.
static_assert(sizeof(RectOffset) == 4 * sizeof(int32_t), "left, right, top, bottom, packed");
