// The web view's own files, built into doorwatch: its pages, their script and style, and
// the terminal (xterm.js) they draw a screen with. Nothing else is ever served, and
// nothing is read from disk while serving.
#pragma once

#include <string_view>

namespace doorwatch::web {

struct PageFile {
    std::string_view path;  // "/xterm.js"
    std::string_view type;  // its Content-Type
    std::string_view body;
    bool hasToken;  // holds @TOKEN@, which the server fills in
};

// The file served at path, or nullptr.
const PageFile* FindPageFile(std::string_view path);

}  // namespace doorwatch::web
