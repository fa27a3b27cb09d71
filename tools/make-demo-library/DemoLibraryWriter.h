// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "make-demo-library/DemoLibraryPlan.h"

namespace tavrino::demo {

struct DemoLibraryReport
{
    int written = 0;
    int present = 0;
    QString error;
};

// Writes the files of a plan that are missing under `root` and leaves existing ones alone, so a
// complete library is not touched and an interrupted run is finished by the next. Each file is
// written under a hidden temporary name and renamed into place, so a file that exists is whole.
class DemoLibraryWriter
{
public:
    static DemoLibraryReport write(const DemoLibraryPlan &plan, const QString &root);
};

} // namespace tavrino::demo
