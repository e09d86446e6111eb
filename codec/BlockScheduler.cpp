#include "codec/BlockScheduler.h"

#include "codec/OptimalParser.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

class Scheduler {
public:
    Scheduler(std::span<const uint8_t> data, const BlockPlan& plan)
        : Data_(data), Plan_(plan), Blocks_((plan.Size + plan.BlockSize - 1) / plan.BlockSize),
          Slots_(2 * size_t{plan.Threads}) {}

    void Run(const std::function<void(uint64_t, const std::vector<Token>&)>& consume) {
        std::vector<std::thread> workers;
        try {
            for (unsigned t = 0; t < Plan_.Threads; ++t)
                workers.emplace_back([this] { Work(); });
            std::vector<Token> tokens;
            for (uint64_t b = 0; b < Blocks_; ++b) {
                TakeReady(b, tokens);
                consume(b * Plan_.BlockSize, tokens);
            }
        } catch (...) {
            Stop(std::current_exception());
        }
        Stop(nullptr);
        for (std::thread& w : workers)
            w.join();
        if (Error_) std::rethrow_exception(Error_);
    }

private:
    struct Slot {
        std::vector<Token> Tokens;
        bool Ready = false;
    };

    void Work() {
        try {
            OptimalParser parser(Data_, false, Plan_.MaxWalk);
            std::vector<Token> tokens;
            for (;;) {
                uint64_t b = 0;
                {
                    std::unique_lock lock(Mutex_);
                    // A slot is free once the block it last held was taken.
                    Changed_.wait(lock, [&] {
                        return Stopped_ || Next_ == Blocks_ || Next_ < Taken_ + Slots_.size();
                    });
                    if (Stopped_ || Next_ == Blocks_) return;
                    b = Next_++;
                }
                const uint64_t begin = b * Plan_.BlockSize;
                parser.ParseBlock(begin, std::min(Plan_.Size, begin + Plan_.BlockSize), tokens);
                std::lock_guard lock(Mutex_);
                Slot& slot = Slots_[static_cast<size_t>(b % Slots_.size())];
                slot.Tokens.swap(tokens);
                slot.Ready = true;
                Changed_.notify_all();
            }
        } catch (...) {
            Stop(std::current_exception());
        }
    }

    void TakeReady(uint64_t b, std::vector<Token>& tokens) {
        std::unique_lock lock(Mutex_);
        Slot& slot = Slots_[static_cast<size_t>(b % Slots_.size())];
        Changed_.wait(lock, [&] { return Stopped_ || slot.Ready; });
        if (Stopped_) std::rethrow_exception(Error_);
        tokens.swap(slot.Tokens);
        slot.Ready = false;
        Taken_ = b + 1;
        Changed_.notify_all();
    }

    void Stop(std::exception_ptr error) {
        std::lock_guard lock(Mutex_);
        if (error && !Error_) Error_ = error;
        Stopped_ = true;
        Changed_.notify_all();
    }

    std::span<const uint8_t> Data_;
    BlockPlan Plan_;
    uint64_t Blocks_;
    std::vector<Slot> Slots_;

    std::mutex Mutex_;
    std::condition_variable Changed_;
    uint64_t Next_ = 0;  // next block to hand to a worker
    uint64_t Taken_ = 0; // blocks consumed so far
    bool Stopped_ = false;
    std::exception_ptr Error_;
};

} // namespace

void ParseBlocks(std::span<const uint8_t> data, const BlockPlan& plan,
                 const std::function<void(uint64_t, const std::vector<Token>&)>& consume) {
    if (plan.Threads <= 1) {
        OptimalParser parser(data, false, plan.MaxWalk);
        std::vector<Token> tokens;
        for (uint64_t begin = 0; begin < plan.Size; begin += plan.BlockSize) {
            parser.ParseBlock(begin, std::min(plan.Size, begin + plan.BlockSize), tokens);
            consume(begin, tokens);
        }
        return;
    }
    Scheduler(data, plan).Run(consume);
}
