/* line_floor: the least a program can do on a caller's line, written in C so that no
 * run-time of its own is started: the floor the door's whole-process figures are set
 * against. It takes the line as the door does (a DOORLIB_COMn value):
 *   stdio              standard input and output (a pseudo-terminal a BBS forked it on)
 *   fd:N               a connected socket or terminal passed as descriptor N
 *   PATH               a terminal device opened by its path
 *   listen:HOST:PORT   one TCP caller accepted on 127.0.0.1:PORT
 *
 *   line_floor echo LINE          sends 'E' once the line is up, then each byte back
 *   line_floor replay LINE FILE   writes the file's bytes to the line and ends
 *   line_floor busy LINE          sends 'E', then polls the line and the clock without
 *                                 ever sleeping until a byte arrives (a literal DOS wait)
 *   line_floor session LINE FILE  a whole session: writes the file's bytes, reads one key,
 *                                 writes it back, gives the line its mode back and ends
 *   line_floor bulk LINE FILE     sends 'E', then for each byte it reads writes the whole
 *                                 file and a 0x02 after it
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kReady = 'E' };

static struct termios savedMode;
static int savedFd = -1;

static void MakeRaw(int fd) {
    struct termios mode;
    if (!isatty(fd) || tcgetattr(fd, &mode) != 0) return;
    if (savedFd < 0) {
        savedMode = mode;
        savedFd = fd;
    }
    cfmakeraw(&mode);
    tcsetattr(fd, TCSANOW, &mode);
}

static int AcceptOne(int port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((unsigned short)port);
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(listener, (struct sockaddr*)&a, sizeof a) != 0 || listen(listener, 1) != 0) return -1;
    int caller = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
    close(listener);
    if (caller >= 0) setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return caller;
}

/* The line's input and output descriptors; -1 when the setting is not understood. */
static int OpenLine(const char* line, int* in, int* out, int flags) {
    if (strcmp(line, "stdio") == 0) {
        *in = STDIN_FILENO;
        *out = STDOUT_FILENO;
    } else if (strncmp(line, "fd:", 3) == 0) {
        *in = *out = atoi(line + 3);
    } else if (strncmp(line, "listen:", 7) == 0) {
        const char* port = strrchr(line, ':');
        *in = *out = AcceptOne(atoi(port + 1));
    } else {
        *in = *out = open(line, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (*in < 0) return -1;
    MakeRaw(*in);
    if (*out != *in) MakeRaw(*out);
    if (flags != 0) fcntl(*in, F_SETFL, fcntl(*in, F_GETFL) | flags);
    return 0;
}

static int WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t put = write(fd, bytes, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return -1;
        bytes += put;
        count -= (size_t)put;
    }
    return 0;
}

static int Echo(const char* line) {
    int in, out;
    char ready = kReady, byte;
    if (OpenLine(line, &in, &out, 0) != 0 || WriteAll(out, &ready, 1) != 0) return 2;
    for (;;) {
        ssize_t got = read(in, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || write(out, &byte, 1) != 1) return 0;
    }
}

static int Replay(const char* line, const char* file) {
    static char bytes[1 << 16];
    int in, out;
    int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 2;
    ssize_t size = read(fd, bytes, sizeof bytes);
    close(fd);
    if (size < 0 || OpenLine(line, &in, &out, 0) != 0) return 2;
    return WriteAll(out, bytes, (size_t)size) == 0 ? 0 : 2;
}

static int Busy(const char* line) {
    int in, out;
    char ready = kReady, byte;
    if (OpenLine(line, &in, &out, O_NONBLOCK) != 0 || WriteAll(out, &ready, 1) != 0) return 2;
    for (;;) {
        struct timespec now;
        if (read(in, &byte, 1) == 1) return 0;
        clock_gettime(CLOCK_REALTIME, &now);
    }
}

/* The whole file in memory; its size, or -1. */
static long ReadWholeFile(const char* file, char** bytes) {
    FILE* in = fopen(file, "rb");
    if (in == NULL) return -1;
    fseek(in, 0, SEEK_END);
    long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    *bytes = malloc(size > 0 ? (size_t)size : 1);
    if (*bytes == NULL || fread(*bytes, 1, (size_t)size, in) != (size_t)size) size = -1;
    fclose(in);
    return size;
}

static int Session(const char* line, const char* file) {
    static char bytes[1 << 16];
    int in, out;
    char key;
    int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 2;
    ssize_t size = read(fd, bytes, sizeof bytes);
    close(fd);
    if (size < 0 || OpenLine(line, &in, &out, 0) != 0) return 2;
    if (WriteAll(out, bytes, (size_t)size) != 0) return 2;
    if (read(in, &key, 1) == 1) WriteAll(out, &key, 1);
    if (savedFd >= 0) tcsetattr(savedFd, TCSANOW, &savedMode);
    return 0;
}

static int Bulk(const char* line, const char* file) {
    char* bytes = NULL;
    int in, out;
    char ready = kReady, end = 0x02, byte;
    long size = ReadWholeFile(file, &bytes);
    if (size < 0 || OpenLine(line, &in, &out, 0) != 0 || WriteAll(out, &ready, 1) != 0) return 2;
    for (;;) {
        ssize_t got = read(in, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        if (WriteAll(out, bytes, (size_t)size) != 0 || WriteAll(out, &end, 1) != 0) return 2;
    }
}

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "echo") == 0) return Echo(argv[2]);
    if (argc >= 4 && strcmp(argv[1], "replay") == 0) return Replay(argv[2], argv[3]);
    if (argc >= 3 && strcmp(argv[1], "busy") == 0) return Busy(argv[2]);
    if (argc >= 4 && strcmp(argv[1], "session") == 0) return Session(argv[2], argv[3]);
    if (argc >= 4 && strcmp(argv[1], "bulk") == 0) return Bulk(argv[2], argv[3]);
    return 2;
}
