// The files, built in with the assembler's .incbin from the folders the build names
// (DOORWATCH_PAGE_DIR, this folder's page/, and DOORWATCH_XTERM_DIR, xterm.js as npm
// installed it).
#include "tools/doorwatch/web/PageFiles.h"

#include <cstddef>

// Places whole files in the program's read-only data and finds them by request path. For each file
// the macro has the assembler emit a start label, the file's bytes and an end label, then declares
// both labels to C++; extern "C" keeps the declared names equal to the labels. Body turns such a
// pair into a view, and FindPageFile's table ties the views to their paths and types.
#define DOORWATCH_EMBED(name, file)                                                 \
    asm(".section .rodata\n.balign 16\n.local " #name "_start\n" #name              \
        "_start:\n"                                                                 \
        ".incbin \"" file "\"\n.local " #name "_end\n" #name "_end:\n.previous\n"); \
    extern "C" const char name##_start[];                                           \
    extern "C" const char name##_end[];

// The folder macros must be string literals, since they are joined to the file names here. The
// bytes are taken at build time, so an edited page shows only after a rebuild.
DOORWATCH_EMBED(doorwatch_list_html, DOORWATCH_PAGE_DIR "/list.html")
DOORWATCH_EMBED(doorwatch_node_html, DOORWATCH_PAGE_DIR "/node.html")
DOORWATCH_EMBED(doorwatch_list_js, DOORWATCH_PAGE_DIR "/list.js")
DOORWATCH_EMBED(doorwatch_node_js, DOORWATCH_PAGE_DIR "/node.js")
DOORWATCH_EMBED(doorwatch_web_css, DOORWATCH_PAGE_DIR "/web.css")
DOORWATCH_EMBED(doorwatch_xterm_js, DOORWATCH_XTERM_DIR "/lib/xterm.js")
DOORWATCH_EMBED(doorwatch_xterm_css, DOORWATCH_XTERM_DIR "/css/xterm.css")

namespace doorwatch::web {

namespace {

// The length is the distance between the labels; the data has no closing null to rely on.
std::string_view Body(const char* start, const char* end) {
    return {start, static_cast<size_t>(end - start)};
}

}  // namespace

const PageFile* FindPageFile(std::string_view path) {
    static const PageFile kFiles[] = {
        {"/", "text/html; charset=utf-8", Body(doorwatch_list_html_start, doorwatch_list_html_end),
         true},
        {"/node", "text/html; charset=utf-8",
         Body(doorwatch_node_html_start, doorwatch_node_html_end), true},
        {"/list.js", "text/javascript; charset=utf-8",
         Body(doorwatch_list_js_start, doorwatch_list_js_end), false},
        {"/node.js", "text/javascript; charset=utf-8",
         Body(doorwatch_node_js_start, doorwatch_node_js_end), false},
        {"/web.css", "text/css; charset=utf-8",
         Body(doorwatch_web_css_start, doorwatch_web_css_end), false},
        {"/xterm.js", "text/javascript; charset=utf-8",
         Body(doorwatch_xterm_js_start, doorwatch_xterm_js_end), false},
        {"/xterm.css", "text/css; charset=utf-8",
         Body(doorwatch_xterm_css_start, doorwatch_xterm_css_end), false},
    };
    // The match is exact: "/" finds the list page but "/list.html" finds nothing, and a query must
    // be cut off first.
    for (const PageFile& file : kFiles) {
        if (file.path == path) return &file;
    }
    return nullptr;
}

}  // namespace doorwatch::web
