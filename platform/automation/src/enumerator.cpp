/*
 * Walks a fixed list of variants for a caller of IEnumVARIANT. The factory moves the list into
 * shared, constant storage and starts at position 0; clones share that storage, so cloning copies
 * no items. The position stays between 0 and the item count, and the methods rely on that.
 */
#include <automation/enumerator.hpp>

#include <memory>
#include <new>

#include <automation/com_object.hpp>

namespace automation {
namespace {

// The items are shared between clones; each clone keeps its own position.
class SnapshotEnumerator final : public ComObject<IEnumVARIANT> {
public:
    SnapshotEnumerator(ModuleCounter& module, std::shared_ptr<const std::vector<Variant>> items,
                       std::size_t position)
        : ComObject<IEnumVARIANT>(&module), items_(std::move(items)), position_(position) {}

    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* fetched) override {
        if (celt > 0 && !rgVar) {
            return E_POINTER;
        }
        // With one item asked for, the return code tells whether it came; with more, a short batch
        // can be measured only through fetched.
        if (celt > 1 && !fetched) {
            return E_POINTER;
        }
        ULONG n = 0;
        const std::size_t start = position_;
        try {
            for (; n < celt && position_ < items_->size(); ++n, ++position_) {
                // The copy may throw, but it does so before rgVar[n] is written, so exactly the
                // first n entries need clearing.
                Variant copy = (*items_)[position_];
                rgVar[n] = copy.detach();
            }
        } catch (...) {
            for (ULONG i = 0; i < n; ++i) {
                VariantClear(&rgVar[i]);
            }
            position_ = start; // nothing was handed out, so nothing is skipped
            if (fetched) {
                *fetched = 0;
            }
            return E_OUTOFMEMORY;
        }
        if (fetched) {
            *fetched = n;
        }
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        const std::size_t left = items_->size() - position_;
        // Comparing with what is left avoids overflow in the addition. With five items and
        // position 3, Skip(3) finds two left, moves to the end and returns S_FALSE.
        if (celt > left) {
            position_ = items_->size();
            return S_FALSE;
        }
        position_ += celt;
        return S_OK;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** out) override {
        if (!out) {
            return E_POINTER;
        }
        auto* clone = new (std::nothrow) SnapshotEnumerator(*module(), items_, position_);
        if (!clone) {
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        clone->AddRef();
        *out = clone;
        return S_OK;
    }

private:
    ~SnapshotEnumerator() override = default;

    std::shared_ptr<const std::vector<Variant>> items_;
    std::size_t position_;
};

} // namespace

ComPtr<IUnknown> makeEnumerator(ModuleCounter& module, std::vector<Variant> items) {
    auto shared = std::make_shared<const std::vector<Variant>>(std::move(items));
    return ComPtr<IUnknown>((new SnapshotEnumerator(module, std::move(shared), 0))->identity());
}

} // namespace automation
