// A writer process replaces records one after another and is killed at a random moment, round
// after round. Afterwards the store must open, hold every record once, and each record must hold
// its last committed value, or (only the record being replaced when the writer died) the value
// it was being given.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "CredentialRecords.h"
#include "StoreTestSupport.h"
#include "WriterRecords.h"

using storetest::Child;
using storetest::Event;
using storetest::Quoted;
using storetest::ScratchFolder;
using storetest::SessionMapping;

namespace {

const bool kLogsToScratchFile = storetest::LogToScratchFile();

const int kRecords = 8;
const int kRounds = 30;

// The writer's last progress note: the generation being written, the record index, and a state
// letter. 'D' means that record's replacement is done; 'C' means it was under way.
struct Noted {
    bool any = false;
    unsigned long generation = 0;
    int record = 0;
    char state = 'D';
};

// Reads three blank-separated fields. any is set only if all three are read and the state is a
// single character, so a missing or partial file gives the defaults.
Noted ReadProgress(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Noted noted;
    std::string generation, record, state;
    if (in >> generation >> record >> state && state.size() == 1) {
        noted.any = true;
        noted.generation = strtoul(generation.c_str(), nullptr, 10);
        noted.record = atoi(record.c_str());
        noted.state = state[0];
    }
    return noted;
}

TEST(Durability, KilledWritersLeaveEveryRecordAtItsLastOrItsNextValue) {
    ScratchFolder folder;
    SessionMapping mapping;
    std::string progressPath = folder.File("progress.txt");
    // The generation each record held at the end of the previous round; all 0 after the initial
    // inserts.
    std::vector<unsigned long> committed(kRecords, 0);
    {
        CMSESE store(folder.path());
        store.LoadEseLibrary();
        CredentialRecords records(&store);
        records.SetStoreChangeTick(mapping.tick());
        CStringA path;
        ASSERT_EQ(0, records.OpenSSODB('A', &path));
        for (int i = 0; i < kRecords; ++i) {
            CComBSTR key(writerrecords::Key(i).c_str()), value(writerrecords::Value(0, i).c_str());
            long status = -7;
            records.PrivInsertRecord(key, value, static_cast<long>(value.Length()), &status);
            ASSERT_EQ(0, status);
        }
    }

    // Printed so a failing run can be repeated with the same kill delays.
    unsigned seed = GetTickCount();
    printf("seed %u\n", seed);
    std::mt19937 random(seed);
    // The generation the writer starts from, set each round to one past the highest generation
    // read back.
    unsigned long next = 1;
    int killedInside = 0, killedInsideAfterCommit = 0, replacements = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        DeleteFileA(progressPath.c_str());
        Event ready;
        Child writer("credstore_test_child.exe", "writer " + Quoted(folder.path().GetString()) + " " + mapping.name() +
                                                     " " + Quoted(progressPath) + " " + ready.name() + " " +
                                                     std::to_string(next) + " " + std::to_string(kRecords));
        ASSERT_TRUE(writer.started());
        ASSERT_TRUE(writer.WaitFor(ready)) << "writer exit " << writer.Wait(0);
        Sleep(random() % 200);
        // The writer must still be running at the kill, or the round would not test an interrupted
        // writer.
        ASSERT_EQ(WAIT_TIMEOUT, WaitForSingleObject(writer.handle(), 0)) << "writer ended with " << writer.Wait(0);
        writer.Kill();

        // What the store must hold now, from the writer's last note.
        Noted noted = ReadProgress(progressPath);
        std::vector<unsigned long> expected = committed;
        if (noted.any) {
            for (int i = 0; i < kRecords; ++i) {
                // Example: next 5, note generation 6, record 3, state 'C'. Records 0 to 2 must
                // hold 6. Record 3 may hold 5 or 6. Records 4 to 7 must hold 5. When the noted
                // generation equals next, records past the noted one keep their committed values.
                if (i < noted.record || (i == noted.record && noted.state == 'D'))
                    expected[size_t(i)] = noted.generation;
                else if (noted.generation > next)
                    expected[size_t(i)] = noted.generation - 1;
            }
            // Counts replacements finished this round: (6 - 5) * 8 + 3 = 11 in the example, plus 1
            // if the state is 'D'.
            replacements += int((noted.generation - next) * kRecords + unsigned(noted.record)) + (noted.state == 'D');
        }

        // A fresh store object opens the file the killed writer left behind.
        CMSESE store(folder.path());
        store.LoadEseLibrary();
        storetest::Contents contents = storetest::ReadContents(store);
        ASSERT_EQ(size_t(kRecords), contents.size()) << (contents.empty() ? "" : contents[0].first);
        unsigned long highest = 0;
        for (int i = 0; i < kRecords; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(writerrecords::Key(i), contents[size_t(i)].first);
            unsigned long generation = 0;
            ASSERT_TRUE(writerrecords::Parse(contents[size_t(i)].second, i, &generation)) << contents[size_t(i)].second;
            // Only the noted record in state 'C' may hold either its committed value or the one
            // being written.
            bool inFlight = noted.any && noted.state == 'C' && i == noted.record;
            if (inFlight) {
                EXPECT_TRUE(generation == expected[size_t(i)] || generation == noted.generation)
                    << "holds " << generation << "; committed " << expected[size_t(i)] << ", being written "
                    << noted.generation;
                ++killedInside;
                if (generation == noted.generation) ++killedInsideAfterCommit;
            } else {
                EXPECT_EQ(expected[size_t(i)], generation);
            }
            // What was read back becomes the committed value for the next round, so an in-flight
            // record carries whichever value it actually kept.
            committed[size_t(i)] = generation;
            if (generation > highest) highest = generation;
        }
        next = highest + 1;
    }
    printf("%d rounds, %d replacements completed; %d kills inside a replacement, %d of them after its commit\n",
           kRounds, replacements, killedInside, killedInsideAfterCommit);
    // Requires on average at least one completed replacement per round, so the kills did not all
    // land before any writing.
    EXPECT_GE(replacements, kRounds) << "the writer hardly got to write";
}

}  // namespace
