/*
 * Follows a pickle one operation at a time on a stack of its own and returns the key and byte
 * length of the storages it loads. pickledStorageNeeds makes a Walk, whose run hands step each
 * operation byte until the stop. GLOBAL gives a storage type its element size, BINPERSID joins
 * that type with a key and a count into a storage, and REDUCE checks a tensor's reach against that
 * storage, so the size travels along the stack from node to node. Stack, marks and memo are shared
 * by the operations, and what cannot be followed ends in the exception refuse throws.
 */
#include "platform/ml/detail/PickledStorages.hpp"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/core/QuotedText.hpp"
#include "platform/ml/ModelError.hpp"

namespace platform::detail {
namespace {

// The element sizes of the storage types the tensor library's pickles name ("torch
// FloatStorage").
const std::map<std::string, std::uint64_t, std::less<>>& storageElementSizes() {
  static const std::map<std::string, std::uint64_t, std::less<>> sizes = {
      {"BoolStorage", 1},           {"ByteStorage", 1},        {"CharStorage", 1},
      {"ShortStorage", 2},          {"IntStorage", 4},         {"LongStorage", 8},
      {"HalfStorage", 2},           {"BFloat16Storage", 2},    {"FloatStorage", 4},
      {"DoubleStorage", 8},         {"ComplexHalfStorage", 4}, {"ComplexFloatStorage", 8},
      {"ComplexDoubleStorage", 16}, {"QInt8Storage", 1},       {"QUInt8Storage", 1},
      {"QInt32Storage", 4},         {"QUInt4x2Storage", 1},    {"QUInt2x4Storage", 1},
  };
  return sizes;
}

// These three are compared with the text of a global, so they must keep the form global() builds:
// module, one space, name.
constexpr std::string_view kDenseTensor = "torch._utils _rebuild_tensor_v2";
constexpr std::string_view kQuantizedTensor = "torch._utils _rebuild_qtensor";
constexpr std::string_view kSparseTensor = "torch._utils _rebuild_sparse_tensor";

// What this follows of a pickled value: numbers, texts, globals, storages and tuples in
// full; every other object (lists and dictionaries included) only as being there.
struct Node {
  // A node of kind other carries no contents, so sizes pickled as a list, for example, fail
  // checkTensor, which asks for tuples.
  enum class Kind { other, integer, text, global, storage, tuple };
  Kind kind = Kind::other;
  std::int64_t integer = 0;
  std::string text{};                                // a text, a global's "module name", a storage's key
  std::uint64_t elementSize = 0;                     // of a storage type's global, and of a storage
  std::uint64_t elements = 0;                        // of a storage
  std::vector<std::shared_ptr<const Node>> items{};  // of a tuple
};
using Value = std::shared_ptr<const Node>;

// Two invariants hold between steps: at_ never passes the end of pickle_, and no entry of marks_
// exceeds the size of stack_. The second rests on pop refusing at floor(); code that shrank stack_
// directly could leave a mark beyond its end, and popToMark would then build an invalid range.
class Walk {
 public:
  // The text and the name are kept as a view and a reference, so both must outlive the walk.
  Walk(std::string_view pickle, const std::string& what) : pickle_(pickle), what_(what) {}

  std::vector<StorageNeed> run() {
    while (true) {
      const auto operation = static_cast<unsigned char>(bytes(1)[0]);
      // The needs are moved out, so a walk can be run once. Values still on the stack and bytes
      // after the stop are not looked at.
      if (operation == '.') return std::move(needs_);
      step(operation);
    }
  }

 private:
  [[noreturn]] void refuse(const std::string& why) const {
    throw ModelError(ModelError::Kind::loadFailed, what_ + ": " + why);
  }

  std::string_view bytes(std::uint64_t count) {
    // The count is compared with what is left rather than added to at_, since an eight-byte length
    // near 2^64 would wrap the sum and pass.
    if (pickle_.size() - at_ < count) refuse("its pickle ends early");
    const std::string_view taken = pickle_.substr(at_, count);
    at_ += count;
    return taken;
  }
  // Reads a little-endian field: the bytes 2c 01 give 0x2c + (0x01 << 8) = 300. The width must be
  // at most 8, or the shift would exceed the 64-bit value.
  std::uint64_t unsignedField(std::size_t width) {
    const std::string_view field = bytes(width);
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k)
      value |= std::uint64_t{static_cast<unsigned char>(field[k])} << (8 * k);
    return value;
  }
  std::string line() {
    const std::size_t end = pickle_.find('\n', at_);
    if (end == std::string_view::npos) refuse("its pickle ends early");
    std::string text(pickle_.substr(at_, end - at_));
    at_ = end + 1;
    return text;
  }

  // Nodes are const once made, so the stack, the memo and the tuples can share one without a
  // change in one place showing in another.
  static Value make(Node node) { return std::make_shared<const Node>(std::move(node)); }
  static Value other() { return make({}); }
  static Value integer(std::int64_t value) { return make({.kind = Node::Kind::integer, .integer = value}); }
  static Value text(std::string value) { return make({.kind = Node::Kind::text, .text = std::move(value)}); }

  void push(Value value) { stack_.push_back(std::move(value)); }
  Value pop() {
    if (stack_.size() <= floor()) refuse("its pickle takes from an empty stack");
    Value value = std::move(stack_.back());
    stack_.pop_back();
    return value;
  }
  // The lowest stack size pop may reach: values under the latest mark belong to the operation that
  // will take to that mark. With one value, a mark and a second value the floor is 1, so one pop
  // succeeds and the next is refused.
  std::size_t floor() const { return marks_.empty() ? 0 : marks_.back(); }
  std::vector<Value> popToMark() {
    if (marks_.empty()) refuse("its pickle takes to a mark it did not set");
    std::vector<Value> items(stack_.begin() + static_cast<std::ptrdiff_t>(marks_.back()), stack_.end());
    stack_.resize(marks_.back());
    marks_.pop_back();
    return items;
  }
  Value tuple(std::vector<Value> items) {
    return make({.kind = Node::Kind::tuple, .items = std::move(items)});
  }
  // Stores the top without taking it off the stack; an index used before is overwritten.
  void remember(std::uint64_t index) {
    if (stack_.empty()) refuse("its pickle remembers from an empty stack");
    memo_[index] = stack_.back();
  }
  void recall(std::uint64_t index) {
    const auto found = memo_.find(index);
    if (found == memo_.end()) refuse("its pickle recalls a value it did not remember");
    push(found->second);
  }

  void step(unsigned char operation) {
    switch (operation) {
      case 0x80:  // PROTO
        // The protocol number is skipped, not checked: an operation outside this switch is refused
        // when it is met. The frame length below is skipped likewise.
        bytes(1);
        return;
      case 0x95:  // FRAME
        bytes(8);
        return;
      case '(':  // MARK
        marks_.push_back(stack_.size());
        return;
      case '0':  // POP
        pop();
        return;
      case '1':  // POP_MARK
        popToMark();
        return;
      case '2': {  // DUP
        // Going through pop applies the floor check; both entries then point at the same node.
        Value top = pop();
        push(top);
        push(top);
        return;
      }
      case 'N':   // NONE
      case 0x88:  // NEWTRUE
      case 0x89:  // NEWFALSE
      case ']':   // EMPTY_LIST
      case '}':   // EMPTY_DICT
        push(other());
        return;
      case 'J':  // BININT
        // The cast to 32 bits brings the sign back: ff ff ff ff becomes -1, not 4294967295. The
        // one-byte and two-byte forms below are unsigned and need no such step.
        push(integer(static_cast<std::int32_t>(unsignedField(4))));
        return;
      case 'K':  // BININT1
        push(integer(static_cast<std::int64_t>(unsignedField(1))));
        return;
      case 'M':  // BININT2
        push(integer(static_cast<std::int64_t>(unsignedField(2))));
        return;
      case 0x8a: {  // LONG1
        const std::uint64_t width = unsignedField(1);
        if (width > 8) refuse("its pickle holds an integer wider than 64 bits");
        std::uint64_t value = width == 0 ? 0 : unsignedField(width);
        // The number is two's complement in as few bytes as it needs, so its top bit is spread
        // over the rest: the single byte ff has bit 7 set and becomes -1, while 80 00 has bit 15
        // clear and stays 128. A width of 8 fills the value already, and shifting by 64 would be
        // undefined; a width of 0 means zero.
        if (width > 0 && width < 8 && (value >> (8 * width - 1)) != 0)
          value |= ~std::uint64_t{0} << (8 * width);
        push(integer(static_cast<std::int64_t>(value)));
        return;
      }
      case 'G':  // BINFLOAT
        bytes(8);
        push(other());
        return;
      case 'X':  // BINUNICODE
      case 'B':  // BINBYTES
        // bytes checks the length against the pickle before the string is made, so a huge length
        // is refused without allocating for it.
        push(text(std::string(bytes(unsignedField(4)))));
        return;
      case 'T':  // BINSTRING
        push(text(std::string(bytes(static_cast<std::uint32_t>(unsignedField(4))))));
        return;
      case 0x8c:  // SHORT_BINUNICODE
      case 'U':   // SHORT_BINSTRING
      case 'C':   // SHORT_BINBYTES
        push(text(std::string(bytes(unsignedField(1)))));
        return;
      case 0x8d:  // BINUNICODE8
      case 0x8e:  // BINBYTES8
        push(text(std::string(bytes(unsignedField(8)))));
        return;
      case ')':  // EMPTY_TUPLE
        push(tuple({}));
        return;
      case 't':  // TUPLE
        push(tuple(popToMark()));
        return;
      case 0x85:    // TUPLE1
      case 0x86:    // TUPLE2
      case 0x87: {  // TUPLE3
        // The operation code gives the length, 0x85 - 0x84 = 1 up to 3. The top of the stack is
        // the last item, hence the filling from the back.
        std::vector<Value> items(operation - 0x84);
        for (auto item = items.rbegin(); item != items.rend(); ++item) *item = pop();
        push(tuple(std::move(items)));
        return;
      }
      case 'l':  // LIST
      case 'd':  // DICT
        popToMark();
        push(other());
        return;
      case 'a':  // APPEND
        pop();
        container();
        return;
      case 's':  // SETITEM
        pop();
        pop();
        container();
        return;
      case 'e':  // APPENDS
      case 'u':  // SETITEMS
        // The container lies just under the mark. It can be looked for only after popToMark has
        // removed the mark, because floor() would otherwise hide it.
        popToMark();
        container();
        return;
      case 'q':  // BINPUT
        remember(unsignedField(1));
        return;
      case 'r':  // LONG_BINPUT
        remember(unsignedField(4));
        return;
      case 0x94:  // MEMOIZE
        // The operation carries no index: the value takes the number of entries so far, 0 for the
        // first.
        remember(memo_.size());
        return;
      case 'h':  // BINGET
        recall(unsignedField(1));
        return;
      case 'j':  // LONG_BINGET
        recall(unsignedField(4));
        return;
      case 'c':  // GLOBAL
        global();
        return;
      case 'R':  // REDUCE
        reduce();
        return;
      // Takes the arguments and the class and leaves an opaque object; neither is examined.
      case 0x81:  // NEWOBJ
        pop();
        pop();
        push(other());
        return;
      case 'b':  // BUILD
        pop();
        container();
        return;
      case 'Q':  // BINPERSID
        storage();
        return;
      default: {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02x", operation);
        refuse(std::string("its pickle holds the operation ") + code + ", which TorchScript does not write");
      }
    }
  }

  // The list, dictionary or object an operation adds to stays where it is.
  void container() {
    if (stack_.size() <= floor()) refuse("its pickle adds to nothing");
  }

  void global() {
    // The pickle writes the module line before the name line, so these two reads must stay in this
    // order.
    const std::string module = line();
    const std::string name = line();
    Node node{.kind = Node::Kind::global, .text = module + " " + name};
    // The size is looked up here, even if nothing is loaded with the type later. Other globals
    // keep an element size of zero, which storage() relies on to refuse them as a storage type.
    if (module == "torch" && name.ends_with("Storage")) {
      const auto found = storageElementSizes().find(name);
      if (found == storageElementSizes().end())
        refuse("its storage type " + quotedText(name) + " is unknown");
      node.elementSize = found->second;
    }
    push(make(std::move(node)));
  }

  // ("storage", type, key, location, elements): the storage the record `key` holds.
  void storage() {
    const Value id = pop();
    const auto& items = id->items;
    // The tests run left to right: kind and length come first, so that items[0] to items[4] exist
    // when they are read. The location, items[3], is not examined.
    if (id->kind != Node::Kind::tuple || items.size() != 5 || items[0]->kind != Node::Kind::text ||
        items[0]->text != "storage" || items[1]->elementSize == 0 || items[2]->kind != Node::Kind::text ||
        items[4]->kind != Node::Kind::integer || items[4]->integer < 0) {
      refuse("its pickle loads something other than a storage");
    }
    Node node{.kind = Node::Kind::storage,
              .text = items[2]->text,
              .elementSize = items[1]->elementSize,
              .elements = static_cast<std::uint64_t>(items[4]->integer)};
    std::uint64_t bytes = 0;
    // Two limits are needed: 2^62 elements of 8 bytes overflow 64 bits, while 2^61 of 4 bytes give
    // 2^63, which fits an unsigned value but is one more than INT64_MAX.
    if (__builtin_mul_overflow(node.elements, node.elementSize, &bytes) ||
        bytes > static_cast<std::uint64_t>(INT64_MAX)) {
      refuse("its storage " + quotedText(node.text) + " has more bytes than memory can address");
    }
    // A key loaded twice is entered twice. An empty storage is still pushed below, since a tensor
    // of no elements may refer to it.
    if (node.elements > 0) needs_.push_back({node.text, bytes});
    push(make(std::move(node)));
  }

  void reduce() {
    // The arguments lie above the callable, so they come off first.
    const Value arguments = pop();
    const Value callable = pop();
    if (callable->kind == Node::Kind::global && callable->text == kSparseTensor)
      refuse("it holds a sparse tensor, which no model has");
    if (callable->kind == Node::Kind::global &&
        (callable->text == kDenseTensor || callable->text == kQuantizedTensor)) {
      // The dense and the quantized call both begin with storage, offset, sizes and strides, which
      // is all that checkTensor reads.
      checkTensor(*arguments);
    }
    push(other());
  }

  // (storage, offset, sizes, strides, ...): the elements the tensor reaches lie in the storage.
  void checkTensor(const Node& arguments) const {
    const auto& items = arguments.items;
    const auto isIntegers = [](const Value& value) {
      if (value->kind != Node::Kind::tuple) return false;
      for (const auto& item : value->items) {
        if (item->kind != Node::Kind::integer || item->integer < 0) return false;
      }
      return true;
    };
    if (arguments.kind != Node::Kind::tuple || items.size() < 4 || items[0]->kind != Node::Kind::storage ||
        items[1]->kind != Node::Kind::integer || items[1]->integer < 0 || !isIntegers(items[2]) ||
        !isIntegers(items[3]) || items[2]->items.size() != items[3]->items.size()) {
      refuse("a tensor's storage, offset, sizes or strides are not valid");
    }
    const Node& storage = *items[0];
    const auto& sizes = items[2]->items;
    const auto& strides = items[3]->items;
    // This must come before the sum below, where a size of 0 would turn size - 1 into a huge
    // unsigned number.
    for (const auto& size : sizes) {
      if (size->integer == 0) return;  // no element read
    }
    // The last element's index, plus one.
    std::uint64_t reach = static_cast<std::uint64_t>(items[1]->integer) + 1;
    bool overflow = false;
    // Each dimension adds (size - 1) * stride. With offset 4, sizes (2, 3) and strides (3, 1) the
    // reach is 5 + 1*3 + 2*1 = 10, so the storage needs 10 elements. With no dimensions it is the
    // offset plus one.
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      std::uint64_t span = 0;
      // The overflow is gathered over all dimensions, because a wrapped reach could look small
      // enough to pass the comparison after the loop.
      overflow |= __builtin_mul_overflow(static_cast<std::uint64_t>(sizes[k]->integer - 1),
                                         static_cast<std::uint64_t>(strides[k]->integer), &span);
      overflow |= __builtin_add_overflow(reach, span, &reach);
    }
    if (overflow || reach > storage.elements) {
      refuse("a tensor reaches past the " + std::to_string(storage.elements) + " elements of its storage " +
             quotedText(storage.text));
    }
  }

  std::string_view pickle_;
  const std::string& what_;
  std::size_t at_ = 0;
  std::vector<Value> stack_;
  std::vector<std::size_t> marks_;
  std::unordered_map<std::uint64_t, Value> memo_;
  std::vector<StorageNeed> needs_;
};

}  // namespace

std::vector<StorageNeed> pickledStorageNeeds(std::string_view pickle, const std::string& what) {
  return Walk(pickle, what).run();
}

}  // namespace platform::detail
