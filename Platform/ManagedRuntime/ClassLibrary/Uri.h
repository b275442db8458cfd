#pragma once
// URI references after RFC 3986: parse the five components, tell absolute from
// relative, resolve a reference against a base (section 5.2, with the removal
// of dot segments) and write the normalised absolute form (scheme and host in
// lower case, an empty path of an authority written "/").
//
//   corvid::Uri base, target;
//   core::string error;
//   corvid::Uri::ParseAbsolute("http://Example.com/a/b?q", base, error);   // false: a format error in `error`
//   corvid::Uri::Parse("../c#f", target, error);                           // any reference
//   corvid::Uri resolved = corvid::Uri::Resolve(base, target);
//   std::string text = resolved.ToNormalizedString();                      // "http://example.com/c#f"
//
// Values hold no shared state: any thread.
#include <string>

namespace corvid
{
struct Uri
{
    std::string source; // the text it was made from
    std::string scheme; // without ':'; empty for a relative reference
    bool hasAuthority = false;
    std::string userInfo, host, port;
    std::string path; // still escaped
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;

    bool IsAbsolute() const { return !scheme.empty(); }
    bool IsLoopback() const;
    std::string PathAndQuery() const { return hasQuery ? path + "?" + query : path; }
    // The components as they are.
    std::string ToString() const;
    std::string ToNormalizedString() const;

    // Any reference; false (a format error) for characters no URI holds.
    static bool Parse(const std::string& text, Uri& out, std::string& error);
    // Only a reference with a scheme (and a host for the hierarchical web schemes).
    static bool ParseAbsolute(const std::string& text, Uri& out, std::string& error);
    // Only a reference without a scheme.
    static bool ParseRelative(const std::string& text, Uri& out, std::string& error);
    static Uri Resolve(const Uri& base, const Uri& reference);
    static std::string RemoveDotSegments(const std::string& path);
};
} // namespace corvid
