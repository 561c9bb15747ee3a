// The scenario's outcome as bytes, for the pipe from the child to the parent.
#include <cstring>
#include <string>

#include "platform/sim/SimWorld.h"

namespace sim::detail {

namespace {

class Writer {
  public:
    void U64(uint64_t v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
    void Str(const std::string& s) {
        U64(s.size());
        bytes_ += s;
    }
    const std::string& Bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

class Reader {
  public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    uint64_t U64() {
        uint64_t v = 0;
        if (pos_ + sizeof v > bytes_.size()) {
            ok_ = false;
            return 0;
        }
        std::memcpy(&v, bytes_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    int64_t I64() { return static_cast<int64_t>(U64()); }
    std::string Str() {
        uint64_t n = U64();
        if (!ok_ || n > bytes_.size() - pos_) {
            ok_ = false;
            return std::string();
        }
        std::string s = bytes_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    bool Good() const { return ok_; }
    bool Ok() const { return ok_ && pos_ == bytes_.size(); }

  private:
    const std::string& bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

constexpr uint64_t kMagic = 0x53494D5043303031ULL;

}  // namespace

std::string Serialize(const Outcome& o) {
    const Result& r = o.result;
    Writer w;
    w.U64(kMagic);
    w.U64(r.halted);
    w.I64(r.exitCode);
    w.U64(r.returned);
    w.U64(r.crashed);
    w.Str(r.failure);
    w.Str(r.caller);
    w.Str(r.console);
    w.Str(std::string(reinterpret_cast<const char*>(r.screen.data()), r.screen.size()));
    w.I64(r.cursorColumn);
    w.I64(r.cursorRow);
    w.I64(r.windowTop);
    w.I64(r.windowBottom);
    w.U64(r.attr);
    w.U64(r.elapsedMs);
    w.U64(r.Reports().size());
    for (const auto& [name, value] : r.Reports()) {
        w.Str(name);
        w.Str(value);
    }
    w.U64(r.ports.size());
    for (const Access& a : r.ports)
        w.U64((uint64_t{a.write} << 24) | (uint64_t{a.port} << 8) | a.value);
    w.U64(r.execs.size());
    for (const Exec& e : r.execs) {
        w.Str(e.program);
        w.Str(e.commandLine);
    }
    w.I64(r.bells);
    w.U64(r.lineOpened);
    w.Str(r.ending);
    w.Str(r.haltMessage);
    w.U64(o.failures.size());
    for (const Failure& f : o.failures) {
        w.Str(f.file);
        w.I64(f.line);
        w.Str(f.message);
    }
    return w.Bytes();
}

bool Deserialize(const std::string& bytes, Outcome* o) {
    Reader in(bytes);
    if (in.U64() != kMagic) return false;
    Result& r = o->result;
    r.halted = in.U64() != 0;
    r.exitCode = static_cast<int>(in.I64());
    r.returned = in.U64() != 0;
    r.crashed = in.U64() != 0;
    r.failure = in.Str();
    r.caller = in.Str();
    r.console = in.Str();
    std::string screen = in.Str();
    if (screen.size() == r.screen.size())
        std::memcpy(r.screen.data(), screen.data(), screen.size());
    r.cursorColumn = static_cast<int>(in.I64());
    r.cursorRow = static_cast<int>(in.I64());
    r.windowTop = static_cast<int>(in.I64());
    r.windowBottom = static_cast<int>(in.I64());
    r.attr = static_cast<uint8_t>(in.U64());
    r.elapsedMs = in.U64();
    for (uint64_t n = in.U64(); n > 0 && in.Good(); --n) {
        std::string name = in.Str();
        r.SetReport(name, in.Str());
    }
    for (uint64_t n = in.U64(); n > 0 && in.Good(); --n) {
        uint64_t v = in.U64();
        r.ports.push_back(
            Access{((v >> 24) & 1) != 0, static_cast<uint16_t>(v >> 8), static_cast<uint8_t>(v)});
    }
    for (uint64_t n = in.U64(); n > 0 && in.Good(); --n) {
        Exec e;
        e.program = in.Str();
        e.commandLine = in.Str();
        r.execs.push_back(e);
    }
    r.bells = static_cast<int>(in.I64());
    r.lineOpened = in.U64() != 0;
    r.ending = in.Str();
    r.haltMessage = in.Str();
    for (uint64_t n = in.U64(); n > 0 && in.Good(); --n) {
        Failure f;
        f.file = in.Str();
        f.line = static_cast<int>(in.I64());
        f.message = in.Str();
        o->failures.push_back(f);
    }
    return in.Ok();
}

}  // namespace sim::detail
