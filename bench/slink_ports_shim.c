/*
 * An LD_PRELOAD shim for a program with several ports, each on its own emulated line (one
 * slink.py relay per line). Like linkbench's single-line shim, it answers TIOCOUTQ, tcdrain
 * and output flushes from the relay that owns the descriptor's line, so the program's pacing
 * by the output queue meets a UART's queue; here the relay is chosen by the descriptor's
 * device: SLINK_PORTS="DEVICE=SOCKET;DEVICE=SOCKET;...". Anything else goes to libc.
 * Build: cc -shared -fPIC -O2 -o slink_ports_shim.so slink_ports_shim.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

/* The control socket of the relay that owns fd's device, copied into `socket_path`. */
static int relay_of(int fd, char *socket_path, size_t size)
{
    const char *ports = getenv("SLINK_PORTS");
    char tty[256];
    if (!ports || ttyname_r(fd, tty, sizeof tty) != 0)
        return -1;
    const size_t tty_length = strlen(tty);
    for (const char *entry = ports; *entry;) {
        const char *end = strchr(entry, ';');
        const size_t length = end ? (size_t)(end - entry) : strlen(entry);
        const char *equals = memchr(entry, '=', length);
        if (equals && (size_t)(equals - entry) == tty_length
            && memcmp(entry, tty, tty_length) == 0) {
            const size_t path_length = length - tty_length - 1;
            if (path_length + 1 > size)
                return -1;
            memcpy(socket_path, equals + 1, path_length);
            socket_path[path_length] = 0;
            return 0;
        }
        entry += length + (end ? 1 : 0);
    }
    return -1;
}

/* "VERB TTY\n" to the relay of fd; 0 and *value on an answer, -1 otherwise. errno is kept. */
static int ask(int fd, const char *verb, long *value)
{
    struct sockaddr_un address;
    char tty[256], reply[64];
    int saved = errno, rc = -1;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (relay_of(fd, address.sun_path, sizeof address.sun_path) != 0
        || ttyname_r(fd, tty, sizeof tty) != 0) {
        errno = saved;
        return -1;
    }
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s >= 0 && connect(s, (struct sockaddr *)&address, sizeof address) == 0) {
        char request[320];
        const int n = snprintf(request, sizeof request, "%s %s\n", verb, tty);
        if (n > 0 && write(s, request, (size_t)n) == n) {
            int got = 0;
            while (got < (int)sizeof reply - 1) {
                const ssize_t r = read(s, reply + got, sizeof reply - 1 - (size_t)got);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0)
                    break;
                got += (int)r;
                if (memchr(reply, '\n', (size_t)got))
                    break;
            }
            reply[got] = 0;
            if (got && reply[0] >= '0' && reply[0] <= '9') {
                if (value)
                    *value = strtol(reply, NULL, 10);
                rc = 0;
            }
        }
    }
    if (s >= 0)
        close(s);
    errno = saved;
    return rc;
}

int tcdrain(int fd)
{
    static int (*real)(int);
    if (ask(fd, "drain", NULL) == 0)
        return 0;
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "tcdrain");
    return real(fd);
}

int tcflush(int fd, int queue)
{
    static int (*real)(int, int);
    if (queue == TCOFLUSH || queue == TCIOFLUSH)
        ask(fd, "oflush", NULL);
    if (!real)
        real = (int (*)(int, int))dlsym(RTLD_NEXT, "tcflush");
    return real(fd, queue);
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*real)(int, unsigned long, ...);
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    long value;
    if (request == TIOCOUTQ && arg && ask(fd, "outq", &value) == 0) {
        *(int *)arg = (int)value;
        return 0;
    }
    if (request == TCFLSH && ((long)arg == TCOFLUSH || (long)arg == TCIOFLUSH))
        ask(fd, "oflush", NULL);
    if (!real)
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    return real(fd, request, arg);
}
