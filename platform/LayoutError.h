#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace vel {

// A missing or malformed layout or element: says which screen, which element, and what is wrong.
class LayoutError : public std::runtime_error {
public:
    LayoutError(const std::string& screen, const std::string& element, const std::string& what)
        : std::runtime_error("layout '" + screen + "'" + (element.empty() ? "" : ", element '" + element + "'") + ": " +
                             what),
          screen_(screen),
          element_(element) {}
    const std::string& screen() const { return screen_; }
    const std::string& element() const { return element_; }

private:
    std::string screen_, element_;
};

// Every key the loader accepts in a layout object (docs/layouts.md); any other key is an error.
std::vector<std::string> layoutKeys();

}  // namespace vel
