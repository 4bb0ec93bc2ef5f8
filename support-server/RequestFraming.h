// Whether a request's head says unambiguously where its body ends. A head
// that two readers could take apart differently (a proxy in front and this
// server, say) could hide a second request in the body of the first: such a
// request is refused, and nothing more is read from its connection.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tq60::support {

// The values of the request's Content-Length and Transfer-Encoding headers,
// in the order given. Returns why the framing is ambiguous (the text of the
// 400 answer), or nothing when it is sound: no Transfer-Encoding and every
// Content-Length the same run of decimal digits, or one Transfer-Encoding
// that is "chunked" alone and no Content-Length.
std::optional<std::string> ambiguousFraming(const std::vector<std::string>& contentLengths,
                                            const std::vector<std::string>& transferEncodings);

}  // namespace tq60::support
