// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/LargeAllocations.h"

#include <QTest>

#include <cstdlib>
#include <malloc.h>

using namespace tavrino;

class LargeAllocationsTest : public QObject
{
    Q_OBJECT

private slots:
    // Once a large block has been freed, the next one of that size must still get a mapping of
    // its own instead of staying in an arena after it is freed.
    void largeBlocksStayMappedAfterOneIsFreed()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("The address sanitizer brings an allocator of its own.");
#else
        returnLargeAllocationsToSystem();
        constexpr std::size_t size = 6 * 1024 * 1024;
        void *first = std::malloc(size);
        QVERIFY(first);
        std::free(first);
        const std::size_t mappedBefore = mallinfo2().hblkhd;
        void *second = std::malloc(size);
        QVERIFY(second);
        const std::size_t mappedWith = mallinfo2().hblkhd;
        std::free(second);
        QVERIFY2(mappedWith >= mappedBefore + size, "the block came out of an arena");
        QCOMPARE(mallinfo2().hblkhd, mappedBefore);
#endif
    }
};

QTEST_GUILESS_MAIN(LargeAllocationsTest)
#include "tst_largeallocations.moc"
