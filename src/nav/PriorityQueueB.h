#pragma once
// The search's open list: a binary min-heap of cell indices kept 1-based in storage the
// caller owns and reuses between searches (slot 0 holds -1; `num` counts slot 0, so it
// is 1 when empty). Only strict comparisons decide, through `_justMinFun(i, j)`, "i is
// less than j", so among equal keys the order is exactly the one these steps give.
// A cell may be queued more than once; the storage grows when it is full, which changes
// no order.

#include <cstdint>
#include <utility>
#include <vector>

namespace moon {

template <class JustMinFucDelegate>
class PriorityQueueB {
public:
    PriorityQueueB(std::vector<std::int32_t>& storage, JustMinFucDelegate justMinFun)
        : a(storage), _justMinFun(std::move(justMinFun)) {
        if (a.empty()) a.push_back(-1);
        a[0] = -1;
    }

    void Push(std::int32_t index) {
        if (num >= a.size()) a.resize(a.size() * 2);
        std::size_t k = num++;
        a[k] = index;
        while (k >= 2 && _justMinFun(a[k], a[k / 2])) {
            std::swap(a[k], a[k / 2]);
            k /= 2;
        }
    }

    // The least index, or -1 when the list is empty.
    std::int32_t Pop() {
        if (num <= 1) return -1;
        std::int32_t result = a[1];
        --num;
        a[1] = a[num];
        a[num] = -1;
        std::size_t k = 1;
        while (2 * k < num) {
            std::size_t child = 2 * k;
            if (child + 1 < num && _justMinFun(a[child + 1], a[child])) ++child;
            if (!_justMinFun(a[child], a[k])) break;
            std::swap(a[child], a[k]);
            k = child;
        }
        return result;
    }

    [[nodiscard]] std::size_t Count() const { return num - 1; }

private:
    std::vector<std::int32_t>& a;
    std::size_t num = 1;
    JustMinFucDelegate _justMinFun;
};

}  // namespace moon
