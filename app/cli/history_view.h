#pragma once

#include <ostream>
#include <string>

// rv38-update-cli --history: the update history, newest first, for a person
// or (json) as "history" events ended by a "result" event. Returns the exit
// status: 0 when the file was read or there is none yet, 1 when it cannot be
// read (a symbolic link, a folder, no home folder).
int ShowHistory(const std::string& path, bool json, std::ostream& out, std::ostream& err,
                const char* program);
