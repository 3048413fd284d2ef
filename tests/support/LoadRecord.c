/* Records every program and library a test's processes load, so that a later
 * run of the tests can tell which suites a rebuilt program or library can
 * reach (scripts/pick-tests).
 *
 * It is a dynamic linker audit library: ctest starts each suite with
 * LD_AUDIT naming it and TW_LOAD_RECORD naming the suite's record, and the
 * dynamic linker calls la_objopen for every object a process maps: the
 * program itself, the libraries it needs, and those it opens later (Qt's
 * plugins, a module opened by dlopen). The environment passes to every
 * process a test starts and every process those start in turn, so the
 * record covers them all. Each object is appended as one line with one
 * write, so processes that run at once do not mix their lines.
 *
 * It runs inside every process of a test before the program's own start-up,
 * so it is plain C, built without the sanitizers, and never fails the
 * process: a record it cannot write is left as it is (a suite whose record
 * does not name its own test program keeps no stamp and runs again). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

unsigned int la_version(unsigned int version)
{
    return version < LAV_CURRENT ? version : LAV_CURRENT;
}

static void Record(const char* path)
{
    const char* record = getenv("TW_LOAD_RECORD");
    if (record == NULL || record[0] == '\0') {
        return;
    }
    char line[4097];
    const size_t length = strlen(path);
    if (length + 1 > sizeof line) {
        return;
    }
    memcpy(line, path, length);
    line[length] = '\n';
    const int fd = open(record, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    if (write(fd, line, length + 1) < 0) {
        /* Nothing to do: the record is only a help to a later run. */
    }
    close(fd);
}

unsigned int la_objopen(struct link_map* map, Lmid_t lmid, uintptr_t* cookie)
{
    (void)lmid;
    (void)cookie;
    if (map->l_name[0] == '\0') {
        /* The program itself has no name in the list: ask the kernel. */
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length > 0) {
            self[length] = '\0';
            Record(self);
        }
    } else if (map->l_name[0] == '/') {
        /* Objects without a path (the kernel's vDSO) are not files. */
        Record(map->l_name);
    }
    return 0;
}
