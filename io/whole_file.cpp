/*
 * Keeps an open stream and the name of its temporary file in step: open sets both, commit uses
 * them up by closing and then renaming, and discard clears whatever is left, so it may run at any
 * point and more than once.
 */
#include "io/whole_file.h"

#include "platform/files.h"

WholeFile::~WholeFile() { discard(); }

bool WholeFile::open(const std::string& name, std::string& error) {
    discard();
    target = name;
    std::string reason;
    file = createUniqueFile(name + ".partial-", temporary, reason);
    if (file) return true;
    if (temporary.empty())
        error = "cannot create a file beside " + name + ": " + reason;
    else
        error = "cannot write " + temporary + ": " + reason;
    temporary.clear();
    return false;
}

bool WholeFile::commit(std::string& error) {
    // With the stream already null but a name still held, commit goes straight to the rename.
    if (!file && temporary.empty()) {
        error = "no file open";
        return false;
    }
    std::string reason;
    if (file) {
        const bool written = syncAndClose(file, reason);
        // Cleared before the result is tested, so that discard removes the file without closing
        // the stream a second time.
        file = nullptr;
        if (!written) {
            error = "cannot write " + target + ": " + reason;
            discard();
            return false;
        }
    }
    if (!replaceFile(temporary, target, reason)) {
        error = "cannot rename " + temporary + " to " + target + ": " + reason;
        discard();
        return false;
    }
    temporary.clear();
    return true;
}

void WholeFile::discard() {
    if (file) std::fclose(file);
    file = nullptr;
    if (!temporary.empty()) std::remove(temporary.c_str());
    temporary.clear();
}

bool writeWholeFile(const std::string& name, const void* bytes, size_t count, std::string& error) {
    WholeFile file;
    if (!file.open(name, error)) return false;
    std::fwrite(bytes, 1, count, file.file);
    return file.commit(error);
}
