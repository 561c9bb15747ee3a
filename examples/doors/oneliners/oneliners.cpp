// oneliners: a wall of one-line messages that every node shares; a caller reads the last
// lines and may add one of their own.
#include <doorlib/Door.h>

#include <string>
#include <vector>

namespace {

// In the door's folder, where the BBS starts it on every node.
const char kWall[] = "ONELINER.TXT";
constexpr int kShown = 10;
constexpr int kKept = 200;
constexpr int kLineLength = 60;

std::vector<std::string> LastLines(const std::string& wall, int count) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < wall.size()) {
        size_t end = wall.find('\n', start);
        if (end == std::string::npos) end = wall.size();
        std::string line = wall.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() > static_cast<size_t>(count)) lines.erase(lines.begin(), lines.end() - count);
    return lines;
}

void ShowWall() {
    doorlib::ClearScreen();
    doorlib::SetColor(doorlib::kLightCyan);
    doorlib::WriteLine("The One-Liner Wall");
    doorlib::WriteLine();
    std::string wall;
    if (!doorlib::ReadSharedFile(kWall, &wall)) {
        doorlib::SetColor(doorlib::kLightRed);
        doorlib::WriteLine("The wall cannot be read just now.");
    }
    std::vector<std::string> lines = LastLines(wall, kShown);
    if (lines.empty()) {
        doorlib::SetColor(doorlib::kLightGray);
        doorlib::WriteLine("Nobody has written here yet.");
    }
    for (const std::string& line : lines) {
        doorlib::SetColor(doorlib::kYellow);
        doorlib::WriteLine(line);
    }
    doorlib::WriteLine();
}

void AddLine() {
    doorlib::SetColor(doorlib::kLightGreen);
    doorlib::Write("Your line: ");
    doorlib::SetColor(doorlib::kWhite);
    std::string text = doorlib::ReadLine(kLineLength);
    if (text.empty()) return;
    const doorlib::Session session = doorlib::CurrentSession();
    const std::string& who = session.alias.empty() ? session.userName : session.alias;
    if (doorlib::AppendSharedLine(kWall, who + ": " + text, kKept)) {
        doorlib::Log("added a line to the wall");
    } else {
        doorlib::SetColor(doorlib::kLightRed);
        doorlib::WriteLine("Sorry, the wall cannot be written just now.");
        doorlib::Menu("Press ENTER. ", "\r");
    }
}

}  // namespace

int main(int argc, char** argv) {
    doorlib::Start(argc, argv, "oneliners");
    for (;;) {
        ShowWall();
        doorlib::SetColor(doorlib::kLightGray);
        char choice = doorlib::Menu("[A]dd a line, [ENTER] back to the BBS: ", "AQ\r");
        if (choice != 'A') break;
        AddLine();
    }
    doorlib::Exit(0);
}
