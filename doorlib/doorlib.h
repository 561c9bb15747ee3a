/* The door kit's C interface: the calls of doorlib/Door.h with plain types, for doors in
 * C and for other languages' foreign-function interfaces. Text is code page 437 and
 * NUL-terminated; a call that can fail gives 1 on success and 0 on failure. */
#ifndef DOORLIB_DOORLIB_H
#define DOORLIB_DOORLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DOOR_BLACK,
    DOOR_BLUE,
    DOOR_GREEN,
    DOOR_CYAN,
    DOOR_RED,
    DOOR_MAGENTA,
    DOOR_BROWN,
    DOOR_LIGHT_GRAY,
    DOOR_DARK_GRAY,
    DOOR_LIGHT_BLUE,
    DOOR_LIGHT_GREEN,
    DOOR_LIGHT_CYAN,
    DOOR_LIGHT_RED,
    DOOR_LIGHT_MAGENTA,
    DOOR_YELLOW,
    DOOR_WHITE
};

void door_start(int argc, char** argv, const char* name);
void door_set_title(const char* title);
void door_exit(int code);

void door_write(const char* text);
void door_write_line(const char* text);
void door_set_color(int foreground, int background);
void door_clear_screen(void);
void door_goto_xy(int x, int y);

/* The key as a byte, 0-255. */
int door_read_key(void);
/* Reads a line into buffer (size bytes with the NUL, at most 256); gives its length.
 * masked: echo '*' for each character. */
int door_read_line(char* buffer, int size, int masked);
int door_menu(const char* prompt, const char* keys);
int door_show_file(const char* path);

/* The session: each text stays valid until the next call of the same function. */
const char* door_user_name(void);
const char* door_first_name(void);
const char* door_alias(void);
const char* door_city(void);
int door_node(void);
int door_security_level(void);
int door_minutes_allowed(void);
int door_minutes_left(void);
long door_baud_rate(void);
int door_ansi(void);
/* The configuration file's line 3 or 4 (line: 3 or 4), the door's own; "" for any other. */
const char* door_config_line(int line);

void door_log(const char* line);

/* A file every node shares (see doorlib/Door.h). door_shared_read gives the contents in
 * *contents (NUL-terminated, *length bytes before the NUL) for the caller to free().
 * door_shared_update's edit gets the contents and gives the new ones from malloc(), which
 * the library frees, or NULL to leave the file as it is. */
int door_shared_read(const char* path, char** contents, size_t* length);
typedef char* (*door_shared_edit)(const char* contents, size_t length, size_t* new_length,
                                  void* context);
int door_shared_update(const char* path, door_shared_edit edit, void* context);
int door_shared_append_line(const char* path, const char* line, int keep_last);

#ifdef __cplusplus
}
#endif

#endif
