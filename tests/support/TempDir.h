// A fresh temporary folder for a test, removed with everything in it at the end.
//
//   TempDir dir;
//   dir.Write("BECKON.CFG", "GAP\r\n.\r\n");    // parent folders are created
//   std::string path = dir.File("SFNODE.DAT");
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

class TempDir {
  public:
    TempDir();   // under $TMPDIR, else /tmp
    ~TempDir();  // removes the folder and its contents, in the process that made it
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // The host path of a file inside the folder.
    std::string File(const std::string& relative) const;
    // Writes bytes to a file inside the folder (creating folders on the way).
    void Write(const std::string& relative, std::string_view bytes) const;
    std::string Read(const std::string& relative) const;

  private:
    std::string path_;
    int owner_;  // a forked scenario inherits the object but must leave the folder be
};

}  // namespace testsupport
