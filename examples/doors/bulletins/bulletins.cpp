// bulletins: a bulletin reader; the list and each bulletin are files in the door's folder,
// ANSI for callers whose terminal takes it and plain text for the rest.
#include <doorlib/Door.h>

#include <string>

namespace {

// BULLETIN.ANS or .ASC is the list; BULLETn.ANS or .ASC bulletin n.
std::string Shown(const std::string& stem) {
    if (doorlib::CurrentSession().ansi && doorlib::ShowFile(stem + ".ANS")) return stem + ".ANS";
    if (doorlib::ShowFile(stem + ".ASC")) return stem + ".ASC";
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    doorlib::Start(argc, argv, "bulletins");
    for (;;) {
        doorlib::ClearScreen();
        if (Shown("BULLETIN").empty()) {
            doorlib::WriteLine("There are no bulletins today.");
            doorlib::Menu("Press ENTER to go back to the BBS. ", "\r");
            break;
        }
        doorlib::SetColor(doorlib::kLightGray);
        char key = doorlib::Menu("Bulletin [1-9], [ENTER] back to the BBS: ", "123456789Q\r");
        if (key < '1' || key > '9') break;
        doorlib::ClearScreen();
        if (Shown(std::string("BULLET") + key).empty()) {
            doorlib::WriteLine(std::string("There is no bulletin ") + key + ".");
        }
        doorlib::SetColor(doorlib::kLightGray);
        doorlib::Menu("Press ENTER for the list. ", "\r");
    }
    doorlib::Exit(0);
}
