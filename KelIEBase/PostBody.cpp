/*
 * Builds a form POST body in one pass over the script's bytes, replacing or escaping each byte on
 * its own.
 */
#include "PostBody.h"

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

CStringA EncodePostBody(const CStringA& args) {
    static const char kHex[] = "0123456789ABCDEF";
    CStringA body;
    const int length = args.GetLength();
    for (int i = 0; i < length; ++i) {
        const char c = args[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '&') {
            body += "%26";
        } else if (c == '\n') {
            body += '&';
        } else if (c == ' ') {
            body += '+';
        } else if (c == '%' && i + 2 < length && IsHexDigit(args[i + 1]) && IsHexDigit(args[i + 2])) {
            body += '%';
        } else if (c == '%' || byte < 0x20 || byte >= 0x7F) {
            body += '%';
            body += kHex[byte >> 4];
            body += kHex[byte & 0x0F];
        } else {
            body += c;
        }
    }
    // A final line feed would leave a trailing "&", so "x=1\n" becomes "x=1".
    if (!body.IsEmpty() && body[body.GetLength() - 1] == '&') body.Truncate(body.GetLength() - 1);
    return body;
}
