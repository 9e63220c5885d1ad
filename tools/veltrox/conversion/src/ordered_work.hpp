// Work on a stream of items in stages: each item is read on the calling
// thread, worked on by one of several worker threads (in any order, several
// at once), and finished on a thread of its own in the order the items were
// read.  Between the two, an item may also pass an ordered stage (on a
// thread of its own, in the order of the stream, for what must see the
// items in turn) and then go back to the workers for a second piece of work
// (in any order again) before it is finished.  A fixed number of items is
// used over and over, so memory stays bounded whatever the length of the
// stream, and no stage waits for another except when it has nothing to do.
// Each stage sleeps on a condition of its own and is woken only when it can
// go on: on a machine busy with other work, every needless wake-up of a
// thread costs a wait for a processor.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrox_cli {

// read(Item&) fills an item and returns false when the stream has ended
// (the item is then unused); work(Item&) and finish(Item&) take it further.
// The five-stage run() puts order(Item&) and rework(Item&) between them:
// work on any worker, then order in the stream's order, then rework on any
// worker, then finish in the stream's order; a worker takes an item to
// rework before one to work, as it is the nearer to its end.  An exception
// from work, order or rework is raised as the item's turn to be finished
// comes, so failures come out in the order of the stream and every item
// before the failing one is finished; the failed item skips the stages it
// has left, and no item after it is ordered.  The first failure in that
// order stops the run: no later item is finished, reading stops, and run()
// rethrows it once every thread has ended.  An exception from read comes
// after every item read before it is finished.
template <class Item>
class OrderedWork {
public:
    OrderedWork(unsigned workers, std::size_t items) : workers_(workers < 1 ? 1 : workers) {
        for (std::size_t i = 0; i < std::max<std::size_t>(items, workers_ + 1); ++i) {
            slots_.push_back(std::make_unique<Slot>());
            free_.push_back(slots_.back().get());
        }
    }

    template <class Read, class Work, class Finish>
    void run(Read&& read, Work&& work, Finish&& finish) {
        const auto none = [](Item&) {};
        runStages(read, work, none, none, finish, false);
    }

    template <class Read, class Work, class Order, class Rework, class Finish>
    void run(Read&& read, Work&& work, Order&& order, Rework&& rework, Finish&& finish) {
        runStages(read, work, order, rework, finish, true);
    }

    // For the read stage: waits until every item read so far is finished,
    // or the run has failed; true when they are finished.  A reader whose
    // next read depends on what the finished items said (and may wait for
    // input that is not coming) asks first.
    bool waitUntilFinished() {
        std::unique_lock<std::mutex> lock(mutex_);
        readable_.wait(lock, [&] { return finished_ == read_ || failure_; });
        return !failure_;
    }

private:
    // Worked: waiting for the ordered stage; Ordered: queued for rework;
    // Ready: waiting for its turn to be finished.
    enum class State { Free, Queued, Working, Worked, Ordered, Reworking, Ready };
    struct Slot {
        Item item;
        State state = State::Free;
        std::uint64_t sequence = 0;
        std::exception_ptr failure;
    };

    template <class Read, class Work, class Order, class Rework, class Finish>
    void runStages(Read& read, Work& work, Order& order, Rework& rework, Finish& finish,
                   bool ordered) {
        ordered_ = ordered;
        std::vector<std::thread> threads;
        try {
            threads.reserve(workers_ + 2);
            for (unsigned i = 0; i < workers_; ++i) {
                threads.emplace_back([&] { workLoop(work, rework); });
            }
            if (ordered_) {
                threads.emplace_back([&] { orderLoop(order); });
            }
            threads.emplace_back([&] { finishLoop(finish); });
        } catch (...) {
            stopAll(std::current_exception());
            join(threads);
            throw;
        }
        std::exception_ptr readFailure;
        try {
            readLoop(read);
        } catch (...) {
            readFailure = std::current_exception();
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            readable_.wait(lock, [&] { return finished_ == read_ || failure_; });
            stopped_ = true;
            workable_.notify_all();
            orderable_.notify_all();
            finishable_.notify_all();
        }
        join(threads);
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        if (readFailure) {
            std::rethrow_exception(readFailure);
        }
    }

    template <class Read>
    void readLoop(Read& read) {
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                readable_.wait(lock, [&] { return !free_.empty() || failure_; });
                if (failure_) {
                    return;
                }
                slot = free_.back();
                free_.pop_back();
            }
            const bool more = read(slot->item);
            std::lock_guard<std::mutex> lock(mutex_);
            if (!more) {
                free_.push_back(slot);
                return;
            }
            slot->sequence = read_++;
            slot->state = State::Queued;
            slot->failure = nullptr;
            queued_.push_back(slot);
            workable_.notify_one();
        }
    }

    template <class Work, class Rework>
    void workLoop(Work& work, Rework& rework) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            workable_.wait(lock, [&] {
                return !requeued_.empty() || !queued_.empty() || stopped_ || failure_;
            });
            if ((requeued_.empty() && queued_.empty()) || failure_) {
                return;
            }
            const bool again = !requeued_.empty();
            std::deque<Slot*>& queue = again ? requeued_ : queued_;
            Slot* slot = queue.front();
            queue.pop_front();
            slot->state = again ? State::Reworking : State::Working;
            lock.unlock();
            try {
                again ? rework(slot->item) : work(slot->item);
            } catch (...) {
                slot->failure = std::current_exception();
            }
            lock.lock();
            if (ordered_ && !again) {
                slot->state = State::Worked;
                if (slot->sequence == orderedCount_) {
                    orderable_.notify_one(); // the ordered stage waits for this one
                }
            } else {
                slot->state = State::Ready;
                if (slot->sequence == finished_) {
                    finishable_.notify_one(); // the finishing thread waits for this one
                }
            }
        }
    }

    template <class Order>
    void orderLoop(Order& order) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Slot* next = nullptr;
            orderable_.wait(lock, [&] {
                next = nextIn(State::Worked, orderedCount_);
                return next != nullptr || stopped_ || failure_;
            });
            if (next == nullptr || failure_) {
                return;
            }
            lock.unlock();
            std::exception_ptr failure = next->failure;
            if (!failure) {
                try {
                    order(next->item);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            ++orderedCount_;
            if (failure) {
                // Straight to its finish, which raises the failure; nothing
                // after it is ordered.
                next->failure = failure;
                next->state = State::Ready;
                if (next->sequence == finished_) {
                    finishable_.notify_one();
                }
                return;
            }
            next->state = State::Ordered;
            requeued_.push_back(next);
            workable_.notify_one();
        }
    }

    template <class Finish>
    void finishLoop(Finish& finish) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Slot* next = nullptr;
            finishable_.wait(lock, [&] {
                next = nextIn(State::Ready, finished_);
                return next != nullptr || stopped_ || failure_;
            });
            if (next == nullptr) {
                return;
            }
            lock.unlock();
            std::exception_ptr failure = next->failure;
            if (!failure) {
                try {
                    finish(next->item);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            if (failure) {
                failure_ = failure;
                readable_.notify_all();
                workable_.notify_all();
                orderable_.notify_all();
                return;
            }
            ++finished_;
            next->state = State::Free;
            free_.push_back(next);
            readable_.notify_one(); // a free item, or the last one finished
        }
    }

    // The item numbered sequence, once in state; null otherwise.
    Slot* nextIn(State state, std::uint64_t sequence) const {
        for (const std::unique_ptr<Slot>& s : slots_) {
            if (s->state == state && s->sequence == sequence) {
                return s.get();
            }
        }
        return nullptr;
    }

    void stopAll(std::exception_ptr failure) {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = failure;
        stopped_ = true;
        readable_.notify_all();
        workable_.notify_all();
        orderable_.notify_all();
        finishable_.notify_all();
    }
    static void join(std::vector<std::thread>& threads) {
        for (std::thread& t : threads) {
            t.join();
        }
    }

    unsigned workers_;
    bool ordered_ = false; // the run has the ordered stage and rework
    std::vector<std::unique_ptr<Slot>> slots_;
    std::mutex mutex_;
    std::condition_variable readable_;   // the read stage: a free item, or all finished
    std::condition_variable workable_;   // the workers: an item queued or requeued
    std::condition_variable orderable_;  // the ordered stage: the next item worked
    std::condition_variable finishable_; // the finishing thread: the next item ready
    std::vector<Slot*> free_;
    std::deque<Slot*> queued_;       // to work
    std::deque<Slot*> requeued_;     // to rework
    std::uint64_t read_ = 0;         // items read
    std::uint64_t orderedCount_ = 0; // items through the ordered stage, in order
    std::uint64_t finished_ = 0;     // items finished, in order
    bool stopped_ = false;
    std::exception_ptr failure_;
};

} // namespace veltrox_cli
