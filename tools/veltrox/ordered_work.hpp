// Work on a stream of items in three stages: each item is read on the
// calling thread, worked on by one of several worker threads (in any order,
// several at once), and finished on a thread of its own in the order the
// items were read.  A fixed number of items is used over and over, so memory
// stays bounded whatever the length of the stream, and no stage waits for
// another except when it has nothing to do.  Each stage sleeps on a
// condition of its own and is woken only when it can go on: on a machine
// busy with other work, every needless wake-up of a thread costs a wait for
// a processor.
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
// An exception from work is raised as the item's turn to be finished comes,
// so failures come out in the order of the stream.  The first failure in
// that order stops the run: no later item is finished, reading stops, and
// run() rethrows it once every thread has ended.  An exception from read
// comes after every item read before it is finished.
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
        std::vector<std::thread> threads;
        try {
            threads.reserve(workers_ + 1);
            for (unsigned i = 0; i < workers_; ++i) {
                threads.emplace_back([&] { workLoop(work); });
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
    enum class State { Free, Queued, Working, Done };
    struct Slot {
        Item item;
        State state = State::Free;
        std::uint64_t sequence = 0;
        std::exception_ptr failure;
    };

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

    template <class Work>
    void workLoop(Work& work) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            workable_.wait(lock, [&] { return !queued_.empty() || stopped_ || failure_; });
            if (queued_.empty() || failure_) {
                return;
            }
            Slot* slot = queued_.front();
            queued_.pop_front();
            slot->state = State::Working;
            lock.unlock();
            try {
                work(slot->item);
            } catch (...) {
                slot->failure = std::current_exception();
            }
            lock.lock();
            slot->state = State::Done;
            if (slot->sequence == finished_) {
                finishable_.notify_one(); // the finishing thread waits for this one
            }
        }
    }

    template <class Finish>
    void finishLoop(Finish& finish) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Slot* next = nullptr;
            finishable_.wait(lock, [&] {
                next = nextToFinish();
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
                return;
            }
            ++finished_;
            next->state = State::Free;
            free_.push_back(next);
            readable_.notify_one(); // a free item, or the last one finished
        }
    }

    // The item whose turn it is, once worked on; null otherwise.
    Slot* nextToFinish() const {
        for (const std::unique_ptr<Slot>& s : slots_) {
            if (s->state == State::Done && s->sequence == finished_) {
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
        finishable_.notify_all();
    }
    static void join(std::vector<std::thread>& threads) {
        for (std::thread& t : threads) {
            t.join();
        }
    }

    unsigned workers_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::mutex mutex_;
    std::condition_variable readable_;   // the read stage: a free item, or all finished
    std::condition_variable workable_;   // the workers: an item queued
    std::condition_variable finishable_; // the finishing thread: the next item done
    std::vector<Slot*> free_;
    std::deque<Slot*> queued_;
    std::uint64_t read_ = 0;     // items read
    std::uint64_t finished_ = 0; // items finished, in order
    bool stopped_ = false;
    std::exception_ptr failure_;
};

} // namespace veltrox_cli
