// Messages of the watch socket.
#include "platform/host/watch/WatchProtocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/sys/Restarting.h"

namespace pc::host::watch {

Writer& Writer::Byte(uint8_t b) {
    if (size_ < kMaxMessage) buffer_[size_++] = b;
    return *this;
}

Writer& Writer::Number(int16_t n) {
    auto u = static_cast<uint16_t>(n);
    Byte(static_cast<uint8_t>(u & 0xFF));
    return Byte(static_cast<uint8_t>(u >> 8));
}

Writer& Writer::Bytes(const uint8_t* data, size_t count) {
    if (count > kMaxMessage - size_) count = kMaxMessage - size_;
    std::memcpy(buffer_ + size_, data, count);
    size_ += count;
    return *this;
}

Writer& Writer::Text(const std::string& text) {
    size_t length = text.size() > 255 ? 255 : text.size();
    Byte(static_cast<uint8_t>(length));
    return Bytes(reinterpret_cast<const uint8_t*>(text.data()), length);
}

bool Reader::Byte(uint8_t* b) {
    if (!ok_ || at_ >= size_) return ok_ = false;
    *b = data_[at_++];
    return true;
}

bool Reader::Number(int16_t* n) {
    uint8_t low = 0, high = 0;
    if (!Byte(&low) || !Byte(&high)) return false;
    *n = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    return true;
}

bool Reader::Text(std::string* text) {
    uint8_t length = 0;
    if (!Byte(&length)) return false;
    const uint8_t* bytes = Rest(length);
    if (bytes == nullptr) return false;
    text->assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

const uint8_t* Reader::Rest(size_t count) {
    if (!ok_ || size_ - at_ < count) {
        ok_ = false;
        return nullptr;
    }
    const uint8_t* p = data_ + at_;
    at_ += count;
    return p;
}

int Send(int socket, const void* data, size_t size, int fd) {
    iovec iov{const_cast<void*>(data), size};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    ssize_t n = Restarting([&] { return sendmsg(socket, &msg, MSG_DONTWAIT | MSG_NOSIGNAL); });
    if (n >= 0) return 1;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return 0;
    return -1;
}

ssize_t Receive(int socket, uint8_t* buffer, size_t size, int* fd) {
    *fd = -1;
    iovec iov{buffer, size};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    auto receive = [&] { return recvmsg(socket, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC); };
    ssize_t n = Restarting(receive);
    // A peer that closed before reading all we sent is reported first; what it sent before
    // it closed is still there to read.
    if (n < 0 && errno == ECONNRESET) n = Restarting(receive);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n >= 0 && c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int got;
            std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof got);
            if (*fd < 0) {
                *fd = got;
            } else {
                close(got);
            }
        }
    }
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    if (n == 0) return -1;  // a packet socket reads 0 only at its end
    // A message cut short is of no use; its descriptor neither.
    if ((msg.msg_flags & MSG_TRUNC) != 0) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
        return 0;
    }
    return n;
}

std::string CleanDescription(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (out.size() >= kMaxDescription) break;
        if (c >= 0x20 && c < 0x7F) out += c;
    }
    return out;
}

}  // namespace pc::host::watch
