/*
 * Splits URI text into its components, puts them back together and combines a reference with a
 * base. Parse does the splitting; ParseAbsolute and ParseRelative call it and then check or reread
 * the result. Resolve works on parsed values, picks components from base or reference and cleans
 * merged paths with RemoveDotSegments. ToString is the one writer, used by Resolve for the new
 * source text and by ToNormalizedString after it has adjusted a copy. Escapes are neither decoded
 * nor added on the way.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Uri.h"

#include <cctype>

namespace uri_detail
{
// The first character must be a letter, the others letters, digits, '+', '-' or '.'. The casts
// matter because the cctype functions are undefined for negative char values.
bool IsSchemeText(const std::string& text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HasForbiddenCharacters(const std::string& text)
{
    // Read as unsigned, bytes from 0x80 up pass; as signed chars they would be negative and fail
    // the test against 0x20.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}')
            return true;
    return false;
}

// Replaces what follows the base path's last slash: "/a/b" with "c" gives "/a/c". A base with an
// authority and no path gets a leading "/", or the host and the path would run together.
std::string MergePaths(const corvid::Uri& base, const std::string& path)
{
    if (base.hasAuthority && base.path.empty())
        return "/" + path;
    const size_t slash = base.path.rfind('/');
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}
} // namespace uri_detail

namespace corvid
{
bool Uri::IsLoopback() const
{
    // The host of an IPv6 literal still has its brackets, as Parse leaves them in, hence "[::1]".
    const std::string h = uri_detail::Lower(host);
    return h == "localhost" || h == "127.0.0.1" || h == "[::1]" || h.rfind("127.", 0) == 0;
}

// Clears out first, so text must not be a string inside out. On failure error is set and out keeps
// the parts read so far; on success error is left as it was.
bool Uri::Parse(const std::string& text, Uri& out, std::string& error)
{
    out = Uri();
    out.source = text;
    if (uri_detail::HasForbiddenCharacters(text))
    {
        error = "Invalid URI: The URI contains characters that are not allowed.";
        return false;
    }
    // RFC 3986 appendix B: ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
    size_t position = 0;
    // Whichever delimiter comes first decides: in "a/b:c" the slash precedes the colon, so there
    // is no scheme and the whole text is a path.
    const size_t schemeEnd = text.find_first_of(":/?#");
    if (schemeEnd != std::string::npos && text[schemeEnd] == ':' && schemeEnd > 0)
    {
        const std::string scheme = text.substr(0, schemeEnd);
        if (!uri_detail::IsSchemeText(scheme))
        {
            error = "Invalid URI: The URI scheme is not valid.";
            return false;
        }
        out.scheme = scheme;
        position = schemeEnd + 1;
    }
    // After "x:" the position may equal the text's size; compare accepts that and simply finds no
    // match.
    if (text.compare(position, 2, "//") == 0)
    {
        out.hasAuthority = true;
        const size_t end = text.find_first_of("/?#", position + 2);
        const std::string authority =
            text.substr(position + 2, (end == std::string::npos ? text.size() : end) - position - 2);
        position = end == std::string::npos ? text.size() : end;
        std::string hostPort = authority;
        // The last '@' splits, so "a@b@h" gives user info "a@b" and host "h".
        const size_t at = authority.rfind('@');
        if (at != std::string::npos)
        {
            out.userInfo = authority.substr(0, at);
            hostPort = authority.substr(at + 1);
        }
        const size_t bracket = hostPort.rfind(']');
        const size_t colon = hostPort.rfind(':');
        // A colon starts the port only after the closing bracket. In "[::1]:80" the bracket is at
        // 4 and the last colon at 5, so the port is "80"; in "[::1]" the last colon is at 2 and
        // belongs to the address.
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
        {
            // The port must be copied before resize cuts it off. "h:" passes with an empty port,
            // and ToString then writes no colon.
            out.port = hostPort.substr(colon + 1);
            hostPort.resize(colon);
            for (char c : out.port)
                if (!std::isdigit(static_cast<unsigned char>(c)))
                {
                    error = "Invalid URI: Invalid port specified.";
                    return false;
                }
        }
        // Outside brackets a host holds no colon: "a::" would lose its empty
        // port when written and read back as host "a".
        if (hostPort.find(':') != std::string::npos && hostPort.rfind(']') == std::string::npos)
        {
            error = "Invalid URI: The hostname could not be parsed.";
            return false;
        }
        out.host = hostPort;
    }
    const size_t pathEnd = text.find_first_of("?#", position);
    out.path = text.substr(position, (pathEnd == std::string::npos ? text.size() : pathEnd) - position);
    position = pathEnd == std::string::npos ? text.size() : pathEnd;
    if (position < text.size() && text[position] == '?')
    {
        // A '?' is a query only ahead of any '#': for "p#a?b" the path ends at '#', this block is
        // skipped and the fragment is "a?b".
        const size_t hash = text.find('#', position);
        // The flag keeps "p?" apart from "p", which both have an empty query text.
        out.hasQuery = true;
        out.query = text.substr(position + 1, (hash == std::string::npos ? text.size() : hash) - position - 1);
        position = hash == std::string::npos ? text.size() : hash;
    }
    if (position < text.size() && text[position] == '#')
    {
        out.hasFragment = true;
        out.fragment = text.substr(position + 1);
    }
    return true;
}

// A false result can still leave out filled, since the scheme and host checks run after a
// successful Parse.
bool Uri::ParseAbsolute(const std::string& text, Uri& out, std::string& error)
{
    if (!Parse(text, out, error))
        return false;
    if (!out.IsAbsolute())
    {
        error = "Invalid URI: The format of the URI could not be determined.";
        return false;
    }
    const std::string scheme = uri_detail::Lower(out.scheme);
    if ((scheme == "http" || scheme == "https") && out.host.empty())
    {
        error = "Invalid URI: The hostname could not be parsed.";
        return false;
    }
    return true;
}

bool Uri::ParseRelative(const std::string& text, Uri& out, std::string& error)
{
    if (!Parse(text, out, error))
        return false;
    if (out.IsAbsolute())
    {
        // A relative reference whose first segment holds a colon: read it as a path.
        out = Uri();
        out.source = text;
        // For "a:b?q" the path becomes "a:b" and the query "q". Without a '?' or '#', end is npos
        // and substr takes the whole text.
        const size_t end = text.find_first_of("?#");
        out.path = text.substr(0, end);
        Uri rest;
        if (end != std::string::npos && Parse("x:" + text.substr(end), rest, error))
        {
            out.hasQuery = rest.hasQuery;
            out.query = rest.query;
            out.hasFragment = rest.hasFragment;
            out.fragment = rest.fragment;
        }
    }
    return true;
}

// Moves segments from input to output and drops the last one for each "..". With "/a/b/../c",
// output grows to "/a/b", "/../c" turns into "/c" and output shrinks to "/a", giving "/a/c". Each
// pass shortens input, so the loop ends.
std::string Uri::RemoveDotSegments(const std::string& path)
{
    std::string input = path, output;
    while (!input.empty())
    {
        if (input.compare(0, 3, "../") == 0)
            input.erase(0, 3);
        else if (input.compare(0, 2, "./") == 0)
            input.erase(0, 2);
        else if (input.compare(0, 3, "/./") == 0)
            input.erase(0, 2);
        else if (input == "/.")
            input = "/";
        else if (input.compare(0, 4, "/../") == 0 || input == "/..")
        {
            // A final "/.." leaves "/", so "/a/b/.." ends as "/a/". With output already empty
            // there is nothing to drop and ".." stops at the root.
            input = input.size() == 3 ? "/" : input.substr(3);
            const size_t slash = output.rfind('/');
            output.resize(slash == std::string::npos ? 0 : slash);
        }
        else if (input == "." || input == "..")
            input.clear();
        else
        {
            // The search skips a leading slash, which moves along with its segment. Starting at 0
            // would find that slash, take nothing and loop forever.
            const size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input = next == std::string::npos ? "" : input.substr(next);
        }
    }
    return output;
}

Uri Uri::Resolve(const Uri& base, const Uri& reference)
{
    // RFC 3986 section 5.2.2, strict.
    Uri target;
    if (!reference.scheme.empty())
    {
        target = reference;
        target.path = RemoveDotSegments(reference.path);
    }
    else
    {
        if (reference.hasAuthority)
        {
            target.hasAuthority = true;
            target.userInfo = reference.userInfo;
            target.host = reference.host;
            target.port = reference.port;
            target.path = RemoveDotSegments(reference.path);
            target.hasQuery = reference.hasQuery;
            target.query = reference.query;
        }
        else
        {
            // An empty path keeps the base path as it stands: "?y" replaces the query, while "#f"
            // alone keeps the base's query.
            if (reference.path.empty())
            {
                target.path = base.path;
                target.hasQuery = reference.hasQuery || base.hasQuery;
                target.query = reference.hasQuery ? reference.query : base.query;
            }
            else
            {
                target.path = reference.path[0] == '/'
                                  ? RemoveDotSegments(reference.path)
                                  : RemoveDotSegments(uri_detail::MergePaths(base, reference.path));
                target.hasQuery = reference.hasQuery;
                target.query = reference.query;
            }
            target.hasAuthority = base.hasAuthority;
            target.userInfo = base.userInfo;
            target.host = base.host;
            target.port = base.port;
        }
        target.scheme = base.scheme;
    }
    // The base's fragment is dropped, even for an empty reference.
    target.hasFragment = reference.hasFragment;
    target.fragment = reference.fragment;
    // Must come last, as it is built from the finished fields; it also replaces the source copied
    // from a reference with a scheme.
    target.source = target.ToString();
    return target;
}

std::string Uri::ToString() const
{
    std::string text;
    if (!scheme.empty())
        text += scheme + ":";
    if (hasAuthority)
    {
        text += "//";
        if (!userInfo.empty())
            text += userInfo + "@";
        text += host;
        if (!port.empty())
            text += ":" + port;
    }
    else if (path.compare(0, 2, "//") == 0)
        text += "/."; // RFC 3986 5.3: such a path must not read back as an authority
    text += path;
    if (hasQuery)
        text += "?" + query;
    if (hasFragment)
        text += "#" + fragment;
    return text;
}

std::string Uri::ToNormalizedString() const
{
    Uri normal = *this;
    normal.scheme = uri_detail::Lower(scheme);
    normal.host = uri_detail::Lower(host);
    normal.path = RemoveDotSegments(path);
    if (normal.hasAuthority && normal.path.empty())
        normal.path = "/";
    if ((normal.scheme == "http" && normal.port == "80") || (normal.scheme == "https" && normal.port == "443"))
        normal.port.clear();
    return normal.ToString();
}
} // namespace corvid
