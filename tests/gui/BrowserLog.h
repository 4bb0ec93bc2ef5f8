// Every address opened in "the browser" while a BrowserLog lives; nothing is
// opened.
#pragma once

#include "Browser.h"

#include <string>
#include <utility>
#include <vector>

namespace tq60test {

class BrowserLog {
public:
    BrowserLog() {
        previous_ = orva::setBrowserOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    ~BrowserLog() { orva::setBrowserOpener(std::move(previous_)); }
    BrowserLog(const BrowserLog&) = delete;
    BrowserLog& operator=(const BrowserLog&) = delete;

    std::vector<std::string> opened;

private:
    orva::BrowserOpener previous_;
};

}  // namespace tq60test
