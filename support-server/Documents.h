// The version finder documents: plain files in one folder, served by name.
#pragma once

#include <string>

namespace tq60::support {

class Documents {
public:
    // `folder` must exist; throws std::runtime_error otherwise.
    explicit Documents(const std::string& folder);

    enum class Status { Found, NotFound, Refused };
    struct Lookup {
        Status status = Status::NotFound;
        std::string content;
    };

    // The document called `name`: one plain name inside the folder. Names with
    // separators, "..", a leading dot or control characters are refused, and
    // so is a link that leads out of the folder.
    Lookup find(const std::string& name) const;

private:
    std::string root_;  // canonical
};

}  // namespace tq60::support
