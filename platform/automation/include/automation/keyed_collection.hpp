// The ordered, optionally keyed collection of object references.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <automation/com_ptr.hpp>
#include <automation/convert.hpp>
#include <automation/enumerator.hpp>
#include <automation/error.hpp>
#include <automation/text.hpp>
#include <automation/variant.hpp>

namespace automation {

// The position an index names: a number of any numeric kind, rounded to the
// nearest whole number (ties to even); nullopt when the index is a string.
// Raises 13 "Type mismatch" for any other kind of index.
AUTOMATION_API std::optional<double> collectionPosition(const Variant& index);

// Positions run from 1 to count in insertion order.  Keys are optional, unique
// and compared without regard to letter case.  Failures are the run time's:
// 457 for a duplicate key, 9 for a position outside 1..count, 5 for a missing
// key, 13 for an index that is neither a number nor a string.  A key is found
// through a hash index of the folded keys, so adding and looking up by key
// cost the same whatever the count; removing is linear, as moving the later
// items up one position is anyway.
template <class T>
class KeyedCollection {
public:
    void add(ComPtr<T> item, std::optional<std::string_view> key = std::nullopt) {
        Entry e{std::move(item), std::nullopt};
        if (key) {
            e.key = foldCase(*key);
            if (positions_.contains(*e.key)) {
                raise(RuntimeError::DuplicateKey);
            }
        }
        entries_.push_back(std::move(e));
        if (const std::optional<std::string>& added = entries_.back().key) {
            try {
                positions_.emplace(*added, entries_.size() - 1);
            } catch (...) {
                entries_.pop_back();
                throw;
            }
        }
    }

    const ComPtr<T>& item(const Variant& index) const { return entries_[find(index)].item; }
    // position counts from 1.
    const ComPtr<T>& at(std::size_t position) const {
        if (position < 1 || position > entries_.size()) {
            raise(RuntimeError::SubscriptOutOfRange);
        }
        return entries_[position - 1].item;
    }
    void remove(const Variant& index) { erase(find(index)); }
    void removeAt(std::size_t position) {
        if (position < 1 || position > entries_.size()) {
            raise(RuntimeError::SubscriptOutOfRange);
        }
        erase(position - 1);
    }
    std::size_t count() const noexcept { return entries_.size(); }

    // An enumerator of the items, each as a Variant holding its IDispatch,
    // counted in module (the library that hands it out).
    ComPtr<IUnknown> enumerator(ModuleCounter& module) const {
        std::vector<Variant> items;
        items.reserve(entries_.size());
        for (const Entry& e : entries_) {
            items.push_back(Variant::fromDispatch(e.item.get()));
        }
        return makeEnumerator(module, std::move(items));
    }

    template <class F>
    void forEach(F&& f) const {
        for (const Entry& e : entries_) {
            f(e.item);
        }
    }

private:
    struct Entry {
        ComPtr<T> item;
        std::optional<std::string> key;
    };

    std::size_t find(const Variant& index) const {
        if (const std::optional<double> position = collectionPosition(index)) {
            if (!(*position >= 1.0 && *position <= static_cast<double>(entries_.size()))) {
                raise(RuntimeError::SubscriptOutOfRange);
            }
            return static_cast<std::size_t>(*position) - 1;
        }
        const auto found = positions_.find(foldCase(index.resolve()->stringValue()));
        if (found == positions_.end()) {
            raise(RuntimeError::InvalidProcedureCall);
        }
        return found->second;
    }

    // Takes out the item at 0-based index i; the keys of the later items
    // move up one position with them.
    void erase(std::size_t i) {
        if (entries_[i].key) {
            positions_.erase(*entries_[i].key);
        }
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        for (std::size_t later = i; later < entries_.size(); ++later) {
            if (entries_[later].key) {
                positions_[*entries_[later].key] = later;
            }
        }
    }

    std::vector<Entry> entries_;
    // Folded key -> 0-based index into entries_.
    std::unordered_map<std::string, std::size_t> positions_;
};

} // namespace automation
