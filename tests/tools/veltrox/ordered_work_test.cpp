// The command's staged work: items ordered and finished in the order they
// were read whatever the workers' speed, bounded memory, and the first
// failure in that order reported however the failures fall in time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ordered_work.hpp"

namespace {

using veltrox_cli::OrderedWork;

struct Item {
    int number = -1;
    int square = 0;
    long total = -1; // the sum of the numbers up to this one, from the ordered stage
    long twice = 0;  // twice the total, from the rework
};

// Work that takes a while that varies from item to item, so that later
// items are often done before earlier ones.
void slowly(int number) {
    std::this_thread::sleep_for(std::chrono::microseconds((number * 7919) % 500));
}

TEST(Threads, OrderedWorkFinishesInOrderWithBoundedItems) {
    for (const unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        OrderedWork<Item> work(workers, 2 * workers + 2);
        int next = 0;
        std::vector<int> finished;
        std::set<const Item*> items;
        work.run(
            [&](Item& item) {
                if (next == 500) {
                    return false;
                }
                item.number = next++;
                items.insert(&item);
                return true;
            },
            [](Item& item) {
                slowly(item.number);
                item.square = item.number * item.number;
            },
            [&](Item& item) {
                EXPECT_EQ(item.square, item.number * item.number);
                finished.push_back(item.number);
            });
        ASSERT_EQ(finished.size(), 500u);
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(finished[static_cast<std::size_t>(i)], i);
        }
        EXPECT_LE(items.size(), 2 * workers + 2);
    }
}

// Each case: items whose work fails, the one that fails slowest, and
// whether reading fails after some item; the error expected.
TEST(Threads, OrderedWorkReportsTheFirstFailureInOrder) {
    struct Case {
        std::vector<int> failing; // items whose work throws
        int slowFailure;          // of those, one that takes long to fail (-1: none)
        int readFailsAfter;       // reading throws after this many items (-1: never)
        std::string error;
        int finishedCount;
    };
    const Case cases[] = {
        {{40}, -1, -1, "work 40", 40}, {{40, 45}, 40, -1, "work 40", 40}, // 45 fails first in time
        {{}, -1, 70, "read 70", 70},   {{60}, 60, 70, "work 60", 60},
        {{80}, -1, 70, "read 70", 70}, // never read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        OrderedWork<Item> work(4, 10);
        int next = 0;
        int finished = 0;
        try {
            work.run(
                [&](Item& item) {
                    if (next == c.readFailsAfter) {
                        throw std::runtime_error("read " + std::to_string(next));
                    }
                    item.number = next++;
                    return true; // a stream without end
                },
                [&](Item& item) {
                    for (const int f : c.failing) {
                        if (item.number == f) {
                            if (f == c.slowFailure) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                            }
                            throw std::runtime_error("work " + std::to_string(f));
                        }
                    }
                },
                [&](Item& item) {
                    EXPECT_EQ(item.number, finished);
                    ++finished;
                });
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
        EXPECT_EQ(finished, c.finishedCount);
    }
}

// Five stages: the ordered stage sees every item in turn, after its work and
// before its rework, and the items are finished in order, with as few items
// in use as asked.
TEST(Threads, OrderedWorkOrdersBetweenTwoParallelStages) {
    for (const unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        OrderedWork<Item> work(workers, 2 * workers + 2);
        int next = 0;
        long total = 0;
        std::vector<int> ordered;
        std::vector<int> finished;
        std::set<const Item*> items;
        work.run(
            [&](Item& item) {
                if (next == 500) {
                    return false;
                }
                item = Item{};
                item.number = next++;
                items.insert(&item);
                return true;
            },
            [](Item& item) {
                slowly(item.number);
                item.square = item.number * item.number;
            },
            [&](Item& item) {
                EXPECT_EQ(item.square, item.number * item.number); // worked first
                ordered.push_back(item.number);
                total += item.number;
                item.total = total;
            },
            [](Item& item) {
                slowly(item.number + 1);
                item.twice = 2 * item.total;
            },
            [&](Item& item) {
                EXPECT_EQ(item.twice, 2L * item.number * (item.number + 1) / 2);
                finished.push_back(item.number);
            });
        ASSERT_EQ(ordered.size(), 500u);
        ASSERT_EQ(finished.size(), 500u);
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(ordered[static_cast<std::size_t>(i)], i);
            ASSERT_EQ(finished[static_cast<std::size_t>(i)], i);
        }
        EXPECT_LE(items.size(), 2 * workers + 2);
    }
}

// Each case: the stage that fails and the item it fails on, and whether a
// later item fails sooner in time in another stage; every item before the
// first failure in the stream's order is finished, none after it ordered.
TEST(Threads, OrderedWorkOfFiveStagesReportsTheFirstFailureInOrder) {
    enum Stage { Work, Order, Rework, Finish };
    struct Case {
        Stage stage;
        int item;
        int laterQuickFailure; // an item after it whose work fails at once (-1: none)
        std::string error;
    };
    const Case cases[] = {
        {Work, 40, -1, "work 40"},     {Order, 40, -1, "order 40"}, {Rework, 40, -1, "rework 40"},
        {Finish, 40, -1, "finish 40"}, {Order, 30, 33, "order 30"}, {Rework, 30, 32, "rework 30"},
        {Work, 0, -1, "work 0"},
    };
    const char* names[] = {"work", "order", "rework", "finish"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        OrderedWork<Item> work(4, 10);
        int next = 0;
        int ordered = 0;
        int finished = 0;
        const auto maybeFail = [&](Stage stage, const Item& item) {
            if (stage == c.stage && item.number == c.item) {
                if (stage != Finish) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                }
                throw std::runtime_error(std::string(names[stage]) + " " +
                                         std::to_string(item.number));
            }
            if (stage == Work && item.number == c.laterQuickFailure) {
                throw std::runtime_error("later work");
            }
        };
        try {
            work.run(
                [&](Item& item) {
                    item.number = next++;
                    return true; // a stream without end
                },
                [&](Item& item) { maybeFail(Work, item); },
                [&](Item& item) {
                    EXPECT_EQ(item.number, ordered);
                    ++ordered;
                    maybeFail(Order, item);
                },
                [&](Item& item) { maybeFail(Rework, item); },
                [&](Item& item) {
                    EXPECT_EQ(item.number, finished);
                    maybeFail(Finish, item);
                    ++finished;
                });
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
        EXPECT_EQ(finished, c.item);
        // The ordered stage saw the failing item last, unless its work
        // failed, and may have gone on past it only when it failed later.
        if (c.stage == Work) {
            EXPECT_EQ(ordered, c.item);
        } else if (c.stage == Order) {
            EXPECT_EQ(ordered, c.item + 1);
        } else {
            EXPECT_GE(ordered, c.item + 1);
        }
    }
}

// A failure while finishing stops the reading of an endless stream.
TEST(Threads, OrderedWorkStopsWhenFinishingFails) {
    OrderedWork<Item> work(3, 8);
    int next = 0;
    try {
        work.run(
            [&](Item& item) {
                item.number = next++;
                return true;
            },
            [](Item& item) { slowly(item.number); },
            [](Item& item) {
                if (item.number == 25) {
                    throw std::runtime_error("disk full");
                }
            });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_LE(next, 25 + 8);
}

// The read stage may wait for every item read so far to be finished (as the
// tare does before it waits for more input); the wait ends as soon as they
// are, whichever of the workers finished last, and says false once the run
// has failed.
TEST(Threads, OrderedWorkWaitsUntilEveryItemReadIsFinished) {
    for (const unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        OrderedWork<Item> work(workers, 2 * workers + 2);
        int next = 0;
        std::atomic<int> finished{0};
        std::vector<bool> waits;
        try {
            work.run(
                [&](Item& item) {
                    if (next > 0 && next % 7 == 0) {
                        const bool ok = work.waitUntilFinished();
                        waits.push_back(ok);
                        if (ok) {
                            EXPECT_EQ(finished.load(), next);
                        }
                    }
                    if (next == 60) {
                        return false;
                    }
                    item.number = next++;
                    return true;
                },
                [](Item& item) {
                    slowly(item.number);
                    if (item.number == 50) {
                        throw std::runtime_error("work 50");
                    }
                },
                [&](Item&) { ++finished; });
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "work 50");
        }
        // Seven waits for the items before 50, which all finish; a wait
        // after item 55, if reading gets that far, comes after the failure.
        ASSERT_GE(waits.size(), 7u);
        ASSERT_LE(waits.size(), 8u);
        for (std::size_t w = 0; w < waits.size(); ++w) {
            EXPECT_EQ(waits[w], w < 7) << w;
        }
        EXPECT_EQ(finished.load(), 50);
    }
}

} // namespace
