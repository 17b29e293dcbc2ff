/*
 * Builds a centroid-linkage merge tree by repeatedly joining the closest pair of active nodes. The
 * exported function checks sizes, runs compute into a private buffer and maps exceptions to status
 * codes. Inside compute, CentroidDissimilarity holds points and centroids, ActiveList tells which
 * nodes are still unmerged, and IndexedMinHeap orders nodes by the distance to their stored
 * neighbour. The heap refers to compute's own minimum array, so a key changed there must be
 * followed by a sift before the heap is used again.
 */
#include "Rivulet/diarization/offline/clustering/CentroidLinkage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Thrown to leave the nested loops at the first NaN, which would make the heap comparisons
// meaningless.
struct NanDistance {};

// Input points and the centroids of created nodes, with member counts.
class CentroidDissimilarity {
 public:
  // n leaves produce n - 1 merged nodes, so there are 2n - 1 labels. The points are referenced,
  // not copied, and must outlive this object.
  CentroidDissimilarity(const double* points, std::int32_t n, std::int32_t dim)
      : points_(points),
        n_(n),
        dim_(dim),
        centroids_(static_cast<std::size_t>(n - 1) * dim),
        counts_(static_cast<std::size_t>(2 * n - 1), 0) {
    for (std::int32_t i = 0; i < n; ++i) counts_[i] = 1;
  }

  const double* vector(std::int32_t node) const {
    if (node < n_) return points_ + static_cast<std::size_t>(node) * dim_;
    return centroids_.data() + static_cast<std::size_t>(node - n_) * dim_;
  }

  double sqeuclidean(std::int32_t i, std::int32_t j) const {
    const double* a = vector(i);
    const double* b = vector(j);
    double sum = 0;
    for (std::int32_t c = 0; c < dim_; ++c) {
      const double d = a[c] - b[c];
      sum = std::fma(d, d, sum);
    }
    if (std::isnan(sum)) throw NanDistance{};
    return sum;
  }

  // The new centroid is the mean of both centroids weighted by member count: 0.5 with 2 members
  // and 3 with 1 member give (1 + 3) / 3, about 1.33. Node k must be a merged label, at least n_.
  void merge(std::int32_t a, std::int32_t b, std::int32_t k) {
    const double* xa = vector(a);
    const double* xb = vector(b);
    double* out = centroids_.data() + static_cast<std::size_t>(k - n_) * dim_;
    const double ca = counts_[a];
    const double cb = counts_[b];
    for (std::int32_t c = 0; c < dim_; ++c) out[c] = std::fma(xa[c], ca, xb[c] * cb) / (ca + cb);
    counts_[k] = counts_[a] + counts_[b];
  }

 private:
  const double* points_;
  std::int32_t n_;
  std::int32_t dim_;
  std::vector<double> centroids_;
  std::vector<std::int32_t> counts_;
};

// The active nodes in label order; a removed node's successor is 0.
class ActiveList {
 public:
  // All labels are linked from the beginning, including nodes not created yet, so walks must stop
  // below the label they serve. The last slot points one past the end, which is not 0, so it still
  // counts as active.
  explicit ActiveList(std::int32_t slots) : next_(slots + 1), previous_(slots + 1) {
    for (std::int32_t i = 0; i < slots; ++i) {
      next_[i] = i + 1;
      previous_[i + 1] = i;
    }
  }
  std::int32_t start() const { return start_; }
  std::int32_t next(std::int32_t node) const { return next_[node]; }
  // 0 can mark removal because label 0 is the smallest and is never the successor of another node.
  bool active(std::int32_t node) const { return next_[node] != 0; }
  void remove(std::int32_t node) {
    if (node == start_) {
      start_ = next_[node];
    } else {
      next_[previous_[node]] = next_[node];
      previous_[next_[node]] = previous_[node];
    }
    next_[node] = 0;
  }

 private:
  std::int32_t start_ = 0;
  std::vector<std::int32_t> next_;
  std::vector<std::int32_t> previous_;
};

// Minimum heap of nodes keyed by `keys`, with each node's position tracked.
class IndexedMinHeap {
 public:
  // Holds nodes 1 to n - 1; node 0 has no smaller label to pair with and therefore no key. Sifting
  // down from the last parent to the root builds the heap in linear time.
  IndexedMinHeap(std::vector<double>& keys, std::int32_t n)
      : keys_(keys),
        size_(n - 1),
        nodes_(static_cast<std::size_t>(n - 1)),
        positions_(2 * static_cast<std::size_t>(n) - 2) {
    for (std::int32_t p = 0; p < size_; ++p) {
      nodes_[p] = p + 1;
      positions_[p + 1] = p;
    }
    for (std::int32_t p = size_ / 2 - 1; p >= 0; --p) siftDown(p);
  }
  std::int32_t top() const { return nodes_[0]; }
  void siftDownNode(std::int32_t node) { siftDown(positions_[node]); }
  // The last entry fills the gap. It may come from another branch, so it can be smaller or larger
  // than the removed key and may have to move either way.
  void remove(std::int32_t node) {
    const std::int32_t p = positions_[node];
    --size_;
    const std::int32_t moved = nodes_[size_];
    nodes_[p] = moved;
    positions_[moved] = p;
    if (keys_[moved] > keys_[node])
      siftDown(p);
    else
      siftUp(p);
  }
  // Gives the old node's slot to the new node, so the heap size stays the same. The old key must
  // still be intact, since it decides the direction of the sift.
  void replace(std::int32_t oldNode, std::int32_t newNode, double key) {
    const std::int32_t p = positions_[oldNode];
    nodes_[p] = newNode;
    positions_[newNode] = p;
    const double oldKey = keys_[oldNode];
    keys_[newNode] = key;
    if (key > oldKey)
      siftDown(p);
    else
      siftUp(p);
  }

 private:
  double key(std::int32_t p) const { return keys_[nodes_[p]]; }
  void swap(std::int32_t p, std::int32_t q) {
    std::swap(nodes_[p], nodes_[q]);
    positions_[nodes_[p]] = p;
    positions_[nodes_[q]] = q;
  }
  void siftDown(std::int32_t p) {
    while (2 * p + 1 < size_) {
      const std::int32_t left = 2 * p + 1;
      const std::int32_t right = left + 1;
      std::int32_t child;
      if (key(left) < key(p)) {
        child = (right < size_ && key(right) < key(left)) ? right : left;
      } else if (right < size_ && key(right) < key(p)) {
        child = right;
      } else {
        return;
      }
      swap(p, child);
      p = child;
    }
  }
  void siftUp(std::int32_t p) {
    while (p > 0 && key(p) < key((p - 1) / 2)) {
      swap(p, (p - 1) / 2);
      p = (p - 1) / 2;
    }
  }

  std::vector<double>& keys_;
  std::int32_t size_;
  std::vector<std::int32_t> nodes_;
  std::vector<std::int32_t> positions_;
};

struct Merge {
  std::int32_t a;
  std::int32_t b;
  double distance;
};

// Traced with the 1-D points 0, 1, 3: node 1 has key 1 and node 2 has key 4. Nodes 1 and 0 merge
// into node 3 at 0.5, whose squared distance to node 2 is 6.25. The rows are [0, 1, 1, 2] and [2,
// 3, 2.5, 3].
void compute(const double* points, std::int32_t n, std::int32_t dim, double* linkage) {
  CentroidDissimilarity store(points, n, dim);
  // The root, 2n - 2, never needs a neighbour or a key, so labels up to 2n - 3 are enough.
  std::vector<std::int32_t> neighbour(2 * static_cast<std::size_t>(n) - 2, 0);
  std::vector<double> minimum(2 * static_cast<std::size_t>(n) - 2, 0);
  std::vector<Merge> merges;
  merges.reserve(static_cast<std::size_t>(n) - 1);
  ActiveList active(2 * n - 1);

  for (std::int32_t i = 1; i < n; ++i) {
    double best = std::numeric_limits<double>::infinity();
    std::int32_t bestNode = 0;
    for (std::int32_t j = 0; j < i; ++j) {
      const double d = store.sqeuclidean(i, j);
      if (d < best) {
        best = d;
        bestNode = j;
      }
    }
    neighbour[i] = bestNode;
    minimum[i] = best;
  }
  IndexedMinHeap heap(minimum, n);

  // The closest active node with a smaller label than `node`, starting from the list start.
  auto nearest = [&](std::int32_t node, std::int32_t& bestNode) {
    std::int32_t m = active.start();
    bestNode = m;
    double best = store.sqeuclidean(node, m);
    for (m = active.next(m); m != 0 && m < node; m = active.next(m)) {
      const double d = store.sqeuclidean(node, m);
      if (d < best) {
        best = d;
        bestNode = m;
      }
    }
    return best;
  };

  for (std::int32_t i = 0; i < n - 1; ++i) {
    const std::int32_t k = n + i;
    std::int32_t a = heap.top();
    // A stored neighbour may have been merged away. New nodes get larger labels, so a node's
    // candidates can only shrink and its old key is a lower bound. Refreshing can therefore only
    // raise the key: sifting down is enough, and a top with an active neighbour is the true
    // closest pair.
    while (!active.active(neighbour[a])) {
      minimum[a] = nearest(a, neighbour[a]);
      heap.siftDownNode(a);
      a = heap.top();
    }
    const std::int32_t b = neighbour[a];
    active.remove(a);
    active.remove(b);
    merges.push_back({a, b, minimum[a]});
    // No other active node below the root is left to search, and its label lies beyond the
    // neighbour and key arrays.
    if (k == 2 * n - 2) break;
    store.merge(a, b, k);
    const std::int32_t start = active.start();
    const double key = nearest(k, neighbour[k]);
    // The heap holds each active node except the list start. If b was the start, the new start
    // loses its last smaller partner and leaves the heap; otherwise b itself leaves. Node a's slot
    // then goes to k.
    heap.remove(std::max(b, start));
    heap.replace(a, k, key);
  }

  std::vector<double> sizes(merges.size());
  for (std::size_t i = 0; i < merges.size(); ++i) {
    const auto sizeOf = [&](std::int32_t node) { return node < n ? 1.0 : sizes[node - n]; };
    const Merge& m = merges[i];
    sizes[i] = sizeOf(m.a) + sizeOf(m.b);
    linkage[4 * i] = std::min(m.a, m.b);
    linkage[4 * i + 1] = std::max(m.a, m.b);
    // Squared distances sort the same way as distances, so the root is taken just once per merge,
    // here.
    linkage[4 * i + 2] = std::sqrt(m.distance);
    linkage[4 * i + 3] = sizes[i];
  }
}

}  // namespace

extern "C" std::int32_t centroid_linkage_compute(const double* points, std::size_t n, std::size_t dim,
                                                 double* linkage, std::size_t capacity) {
  if (points == nullptr || linkage == nullptr) return 1;
  if (n == 0) return 0;
  if (dim == 0) return 1;
  constexpr std::size_t kLimit = std::size_t{1} << 31;
  if (n >= kLimit || dim >= kLimit) return 2;
  // Labels and the centroid store are 32-bit quantities.
  constexpr std::size_t kMax32 = std::numeric_limits<std::int32_t>::max();
  // Dividing the limit by dim tests the product (n - 1) * dim without computing a value that could
  // overflow.
  if (2 * n - 1 > kMax32 || (n - 1) > kMax32 / dim) return 2;
  if (capacity < 4 * n - 4) return 3;
  if (n == 1) return 0;
  // No exception may cross the C interface. Copying after compute has returned keeps the caller's
  // buffer untouched when it throws.
  try {
    std::vector<double> rows(4 * (n - 1));
    compute(points, static_cast<std::int32_t>(n), static_cast<std::int32_t>(dim), rows.data());
    std::copy(rows.begin(), rows.end(), linkage);
    return 0;
  } catch (const NanDistance&) {
    return 5;
  } catch (const std::bad_alloc&) {
    return 4;
  } catch (const std::exception&) {
    return 5;
  } catch (...) {
    return 255;
  }
}
