#pragma once

// Where the program keeps its configuration: $HALVIK_HOME when set, else the
// folder of the executable. The program runs with that folder as its working
// folder; files the configuration names by a bare name resolve there.

#include <QString>

namespace program {

// The running executable's full file name.
QString ExecutablePath();
// The program folder, without a trailing "/".
QString Folder();
// A bare file name resolved in the program folder; a name with a folder part
// is returned as it is.
QString ResolveBareName(const QString &fileName);
// The file of that name in the folder, found without regard to case (the
// configuration's names come from Windows); empty when there is none.
QString FindFileNoCase(const QString &folder, const QString &name);

} // namespace program
