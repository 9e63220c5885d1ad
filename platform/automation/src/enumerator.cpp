#include <automation/enumerator.hpp>

#include <atomic>
#include <memory>

#include <automation/guid.hpp>

namespace automation {
namespace {

// The items are shared between clones; each clone keeps its own position.
class SnapshotEnumerator final : public IEnumVARIANT {
public:
    SnapshotEnumerator(std::shared_ptr<const std::vector<Variant>> items, std::size_t position)
        : items_(std::move(items)), position_(position) {}

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (!out) {
            return E_POINTER;
        }
        const Guid& id = Guid::from(riid);
        if (id == Guid::from(IID_IUnknown) || id == Guid::from(IID_IEnumVARIANT)) {
            AddRef();
            *out = static_cast<IEnumVARIANT*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        const long left = --refs_;
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* fetched) override {
        if (celt > 0 && !rgVar) {
            return E_POINTER;
        }
        if (celt > 1 && !fetched) {
            return E_POINTER;
        }
        ULONG n = 0;
        const std::size_t start = position_;
        try {
            for (; n < celt && position_ < items_->size(); ++n, ++position_) {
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
        auto* clone = new (std::nothrow) SnapshotEnumerator(items_, position_);
        if (!clone) {
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        clone->AddRef();
        *out = clone;
        return S_OK;
    }

private:
    ~SnapshotEnumerator() = default;

    std::shared_ptr<const std::vector<Variant>> items_;
    std::size_t position_;
    std::atomic<long> refs_{0};
};

} // namespace

ComPtr<IUnknown> makeEnumerator(std::vector<Variant> items) {
    auto shared = std::make_shared<const std::vector<Variant>>(std::move(items));
    return ComPtr<IUnknown>(new SnapshotEnumerator(std::move(shared), 0));
}

} // namespace automation
