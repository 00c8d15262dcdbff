// Query evaluation. The top-level query records, for every node it selects, a path entry
// (value, parent entry, step); paths are only spelled out when asked for. The last segment stops
// recording once the result holds the nodes to keep and only counts the others. Queries inside
// filters need no paths and work on plain value lists.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "ast.h"
#include "node_list_data.h"
#include "operand.h"
#include "support/huge_pages.h"

namespace jsonpath {
namespace detail {
namespace {

struct LimitExceeded {
  std::string_view message;
};

using Entry = NodeListData::Entry;

// Index normalization: negative counts from the end.
std::optional<std::size_t> array_index(std::int64_t i, std::size_t len) {
  std::int64_t n = static_cast<std::int64_t>(len);
  if (i < 0) i += n;
  if (i < 0 || i >= n) return std::nullopt;
  return static_cast<std::size_t>(i);
}

class Evaluator {
 public:
  Evaluator(const QueryData& query, const json::Value& root, const EvalOptions& options)
      : query_(query), root_(root), options_(options) {}

  void run(NodeListData& out) {
    entries_ = &out.entries;
    add_entry(root_, kNoParent, 0);
    std::vector<std::uint32_t> current{0}, next;
    const std::vector<Segment>& segments = query_.root.segments;
    for (std::size_t k = 0; k < segments.size(); ++k) {
      // Nodes between segments lead to the result's nodes: all of them are kept.
      keep_ = k + 1 == segments.size() ? options_.max_kept : kKeepAll;
      next.clear();
      const Segment& seg = segments[k];
      // A name selector over many nodes reads their entries in the value's table and their names
      // in the text, all over both: the loads are started ahead, each where the one before it
      // has landed.
      const bool names = !seg.descendant && has_name(seg);
      for (std::size_t i = 0; i < current.size(); ++i) {
        if (names && i + 2 * kNamesAhead < current.size())
          (*entries_)[current[i + 2 * kNamesAhead]].value.prefetch();
        if (names && i + kNamesAhead < current.size())
          prefetch_names((*entries_)[current[i + kNamesAhead]].value);
        segment_with_paths(seg, current[i], next);
      }
      std::swap(current, next);
    }
    if (current.size() > options_.max_kept) {  // the root alone, with nothing to keep
      counted_ += current.size() - options_.max_kept;
      current.resize(options_.max_kept);
    }
    out.result = std::move(current);
    out.counted = counted_;
  }

 private:
  // One container on the descendant walk's path.
  struct Frame {
    json::Value value;
    std::uint32_t step;   // from the container above
    std::uint32_t entry;  // kNoParent until recorded
    std::uint32_t next;   // the next child to look at
    std::uint32_t size;
    std::uint32_t first;  // a wildcard walk's entry of the first child, or kNoParent
    bool is_array;
  };
  void charge(std::uint64_t n = 1) {
    work_ += n;
    if (work_ > options_.max_work) throw LimitExceeded{kTooMuchWork};
  }
  void check_size(std::size_t n) const {
    if (n >= options_.max_nodes) throw LimitExceeded{kResultTooLarge};
  }

  // Adds a selected node to the segment's nodelist `out`: as an entry below the one `parent()`
  // gives while the list keeps nodes, as a count once it holds `keep_` of them.
  template <class Parent>
  void output(std::vector<std::uint32_t>& out, const json::Value& c, Parent&& parent,
              std::uint32_t step) {
    charge();
    check_size(out.size() + counted_);
    if (out.size() < keep_) {
      append_id(out, add_entry(c, parent(), step));
    } else {
      ++counted_;
    }
  }

  // Appends to a nodelist of entry ids. A list that outgrows its room gets twice as much, over
  // huge pages once it is large: a result of millions of nodes would otherwise fault in fresh
  // memory 4 KiB at a time at every doubling.
  static void append_id(std::vector<std::uint32_t>& list, std::uint32_t id) {
    if (list.size() == list.capacity() && list.size() >= (std::size_t{1} << 20)) {
      list.reserve(2 * list.size());
      support::hint_huge_pages(list.data(), list.capacity() * sizeof(std::uint32_t));
    }
    list.push_back(id);
  }

  // Entries grow with the nodelists and with the containers walked to reach their nodes (each one
  // charged as work), so they need no bound of their own beyond their 32-bit ids.
  std::uint32_t add_entry(const json::Value& v, std::uint32_t parent, std::uint32_t step) {
    if (entries_->size() >= kNoParent) throw LimitExceeded{kResultTooLarge};
    entries_->push_back(Entry{v, parent, step});
    return static_cast<std::uint32_t>(entries_->size() - 1);
  }

  // Applies one selector to `v`, calling emit(child, step) for each selected child in order
  // until emit returns false. Returns false when stopped early.
  template <class Emit>
  bool select(const Selector& s, const json::Value& v, Emit&& emit) {
    switch (s.kind) {
      case Selector::Kind::name:  // find() answers nothing but for objects
        if (std::optional<json::Value> c = v.find(s.name)) return emit(*c, kNameFlag | s.name_id);
        return true;
      case Selector::Kind::wildcard:
        if (v.is_array()) {
          for (std::size_t i = 0; i < v.size(); ++i)
            if (!emit(v.at(i), static_cast<std::uint32_t>(i))) return false;
        } else if (v.is_object()) {
          for (std::size_t i = 0; i < v.size(); ++i)
            if (!emit(v.value_at(i), static_cast<std::uint32_t>(i))) return false;
        }
        return true;
      case Selector::Kind::index:
        if (v.is_array()) {
          if (auto i = array_index(s.index, v.size()))
            return emit(v.at(*i), static_cast<std::uint32_t>(*i));
        }
        return true;
      case Selector::Kind::slice:
        return v.is_array() ? slice(s, v, emit) : true;
      case Selector::Kind::filter:
        // A test mostly reads the names of the node tested: the next node's are loaded meanwhile.
        if (v.is_array()) {
          const std::size_t n = v.size();
          for (std::size_t i = 0; i < n; ++i) {
            charge();
            json::Value c = v.at(i);
            if (i + 1 < n) prefetch_names(v.at(i + 1));
            if (test(*s.filter, c) && !emit(c, static_cast<std::uint32_t>(i))) return false;
          }
        } else if (v.is_object()) {
          const std::size_t n = v.size();
          for (std::size_t i = 0; i < n; ++i) {
            charge();
            json::Value c = v.value_at(i);
            if (i + 1 < n) prefetch_names(v.value_at(i + 1));
            if (test(*s.filter, c) && !emit(c, static_cast<std::uint32_t>(i))) return false;
          }
        }
        return true;
    }
    return true;
  }

  template <class Emit>
  bool slice(const Selector& s, const json::Value& v, Emit& emit) {
    std::int64_t step = s.step;
    if (step == 0) return true;
    std::int64_t len = static_cast<std::int64_t>(v.size());
    auto normalize = [len](std::int64_t i) { return i >= 0 ? i : len + i; };
    if (step > 0) {
      std::int64_t lower = std::min(std::max(normalize(s.start.value_or(0)), std::int64_t{0}), len);
      std::int64_t upper = std::min(std::max(normalize(s.end.value_or(len)), std::int64_t{0}), len);
      for (std::int64_t i = lower; i < upper; i += step)
        if (!emit(v.at(static_cast<std::size_t>(i)), static_cast<std::uint32_t>(i))) return false;
    } else {
      std::int64_t upper =
          std::min(std::max(normalize(s.start.value_or(len - 1)), std::int64_t{-1}), len - 1);
      std::int64_t lower =
          s.end ? std::min(std::max(normalize(*s.end), std::int64_t{-1}), len - 1) : -1;
      for (std::int64_t i = upper; lower < i; i += step)
        if (!emit(v.at(static_cast<std::size_t>(i)), static_cast<std::uint32_t>(i))) return false;
    }
    return true;
  }

  // Children of a container, each with its step, for the descendant walk.
  template <class Visit>
  static void each_child(const json::Value& v, Visit&& visit) {
    if (v.is_array()) {
      for (std::size_t i = v.size(); i-- > 0;) visit(v.at(i), static_cast<std::uint32_t>(i));
    } else if (v.is_object()) {
      for (std::size_t i = v.size(); i-- > 0;) visit(v.value_at(i), static_cast<std::uint32_t>(i));
    }
  }
  static bool is_container(json::Kind k) {
    return k == json::Kind::array || k == json::Kind::object;
  }
  static bool is_container(const json::Value& v) { return is_container(v.kind()); }

  // Member names live in the document's text, which the walk otherwise never reads: a name
  // selector's compare would wait on memory at every object. Starting the load of the next
  // sibling's names while the current container is walked hides that wait.
  static void prefetch_names(const json::Value& v) {
    const char* first = v.key_at(0).data();  // none unless a non-empty object
    if (first == nullptr) return;
    __builtin_prefetch(first);
    __builtin_prefetch(first + 64);
    __builtin_prefetch(first + 128);
  }

  static bool has_name(const Segment& seg) {
    return std::any_of(seg.selectors.begin(), seg.selectors.end(),
                       [](const auto& s) { return s.kind == Selector::Kind::name; });
  }
  static constexpr std::size_t kNamesAhead = 8;

  // One segment applied to the node of entry `id`, results appended to `out` as new entries.
  void segment_with_paths(const Segment& seg, std::uint32_t id, std::vector<std::uint32_t>& out) {
    if (!seg.descendant) {
      const json::Value v = (*entries_)[id].value;
      for (const Selector& s : seg.selectors) {
        select(s, v, [&](const json::Value& c, std::uint32_t step) {
          output(
              out, c, [id] { return id; }, step);
          return true;
        });
      }
      return;
    }
    descendants_with_paths(seg, id, out);
  }

  // A descendant segment: the selectors applied to the node of entry `id` and to every container
  // below it, in preorder. The walk keeps one frame per container on the path to the one
  // visited (an explicit stack as deep as the document), and only the containers that yield a
  // match get entries, with those above them: the entries grow with the result, not with the
  // nodes walked. Once the result only counts, nothing more is recorded.
  void descendants_with_paths(const Segment& seg, std::uint32_t id,
                              std::vector<std::uint32_t>& out) {
    // Every child is selected: each one's entry is recorded when its parent is visited, and the
    // walk reuses it.
    const bool wildcard_only =
        seg.selectors.size() == 1 && seg.selectors[0].kind == Selector::Kind::wildcard;
    const bool names = has_name(seg);
    std::vector<Frame>& frames = walk_;  // never re-entered: filters use values
    frames.clear();
    std::size_t recorded = 0;  // the first `recorded` frames have entries
    // The entry of the container being visited, recording it and the containers above it first.
    auto parent_entry = [&]() {
      for (; recorded < frames.size(); ++recorded) {
        Frame& f = frames[recorded];
        f.entry = add_entry(f.value, frames[recorded - 1].entry, f.step);
      }
      return frames.back().entry;
    };
    auto visit = [&](const json::Value v, bool is_array, std::uint32_t step, std::uint32_t entry) {
      const auto size = static_cast<std::uint32_t>(v.size());
      frames.push_back(Frame{v, step, entry, 0, size, kNoParent, is_array});
      if (entry != kNoParent) recorded = frames.size();
      charge();
      const std::uint64_t counted = counted_;
      for (const Selector& s : seg.selectors) {
        select(s, v, [&](const json::Value& c, std::uint32_t child_step) {
          output(out, c, parent_entry, child_step);
          return true;
        });
      }
      // The children's entries are the last `size` ones, in order, when every child got one.
      if (wildcard_only && counted_ == counted)
        frames.back().first = static_cast<std::uint32_t>(entries_->size() - size);
    };
    const json::Value top = (*entries_)[id].value;
    visit(top, top.is_array(), 0, id);
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.next == f.size) {
        frames.pop_back();
        recorded = std::min(recorded, frames.size());
        continue;
      }
      const auto i = static_cast<std::uint32_t>(f.value.next_container(f.next));
      if (i >= f.size) {
        f.next = f.size;
        continue;
      }
      f.next = i + 1;
      const json::Value c = f.is_array ? f.value.at(i) : f.value.value_at(i);
      const json::Kind kind = c.kind();
      if (names && i + 1 < f.size)
        prefetch_names(f.is_array ? f.value.at(i + 1) : f.value.value_at(i + 1));
      visit(c, kind == json::Kind::array, i, f.first != kNoParent ? f.first + i : kNoParent);
    }
  }

  // Value lists for queries inside filters, recycled so that a filter run on every element does
  // not allocate (and fault in) fresh memory each time.
  using Values = std::vector<json::Value>;
  class Scratch {
   public:
    explicit Scratch(Evaluator& e) : e_(e) {
      if (!e_.pool_.empty()) {
        v_ = std::move(e_.pool_.back());
        e_.pool_.pop_back();
        v_.clear();
      }
    }
    ~Scratch() { e_.pool_.push_back(std::move(v_)); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    Values& operator*() { return v_; }
    Values* operator->() { return &v_; }

   private:
    Evaluator& e_;
    Values v_;
  };

  // The same without paths, for queries inside filters. Stops early once `out` holds `want`
  // nodes.
  void segment_values(const Segment& seg, const json::Value& v, Values& out, std::size_t want) {
    auto apply = [&](const json::Value& node) {
      for (const Selector& s : seg.selectors) {
        bool more = select(s, node, [&](const json::Value& c, std::uint32_t) {
          charge();
          check_size(out.size());
          out.push_back(c);
          return out.size() < want;
        });
        if (!more) return;
      }
    };
    if (!seg.descendant) {
      apply(v);
      return;
    }
    Scratch stack(*this);
    stack->push_back(v);
    while (!stack->empty() && out.size() < want) {
      json::Value at = stack->back();
      stack->pop_back();
      charge();
      apply(at);
      each_child(at, [&](const json::Value& c, std::uint32_t) {
        if (is_container(c)) stack->push_back(c);
      });
    }
  }

  // The nodelist of a filter query (its first `want` nodes at least, when it has that many).
  void nodes(const Path& path, const json::Value& current, Values& out,
             std::size_t want = static_cast<std::size_t>(-1)) {
    out.clear();
    out.push_back(path.relative ? current : root_);
    Scratch next(*this);
    for (std::size_t k = 0; k < path.segments.size(); ++k) {
      const Segment& seg = path.segments[k];
      std::size_t limit = k + 1 == path.segments.size() ? want : static_cast<std::size_t>(-1);
      next->clear();
      for (const json::Value& v : out) {
        segment_values(seg, v, *next, limit);
        if (next->size() >= limit) break;
      }
      std::swap(out, *next);
      if (out.empty()) return;
    }
  }

  // A filter query's nodes: relative ones into `scratch`, absolute ones (the same for every
  // node tested) computed once per evaluation.
  const Values& filter_nodes(const Path& path, const json::Value& current, Values& scratch,
                             std::size_t want = static_cast<std::size_t>(-1)) {
    if (path.relative) {
      nodes(path, current, scratch, want);
      return scratch;
    }
    auto it = absolute_.find(&path);
    if (it == absolute_.end()) {
      Values all;
      nodes(path, root_, all);
      it = absolute_.emplace(&path, std::move(all)).first;
    }
    return it->second;
  }

  std::optional<json::Value> singular(const Path& path, const json::Value& current) {
    json::Value v = path.relative ? current : root_;
    for (const Segment& seg : path.segments) {
      const Selector& s = seg.selectors[0];
      charge();
      if (s.kind == Selector::Kind::name) {
        if (!v.is_object()) return std::nullopt;
        std::optional<json::Value> c = v.find(s.name);
        if (!c) return std::nullopt;
        v = *c;
      } else {
        if (!v.is_array()) return std::nullopt;
        std::optional<std::size_t> i = array_index(s.index, v.size());
        if (!i) return std::nullopt;
        v = v.at(*i);
      }
    }
    return v;
  }

  bool exists(const Path& path, const json::Value& current) {
    if (path.singular) return singular(path, current).has_value();
    Scratch found(*this);
    return !filter_nodes(path, current, *found, 1).empty();
  }

  // A logical expression, with @ = `current`.
  bool test(const Expr& e, const json::Value& current) {
    switch (e.kind) {
      case Expr::Kind::logical_or:
        for (const auto& c : e.children)
          if (test(*c, current)) return true;
        return false;
      case Expr::Kind::logical_and:
        for (const auto& c : e.children)
          if (!test(*c, current)) return false;
        return true;
      case Expr::Kind::logical_not:
        return !test(*e.children[0], current);
      case Expr::Kind::compare:
        return compare(value(*e.children[0], current), value(*e.children[1], current), e.op);
      case Expr::Kind::query:
        return exists(*e.path, current);
      case Expr::Kind::function:
        return regex_call(e, current);
      case Expr::Kind::literal:
        return false;  // refused by the parser
    }
    return false;
  }

  // A value-typed expression (literal, singular query, length/count/value), with @ = `current`.
  Operand value(const Expr& e, const json::Value& current) {
    Operand r;
    switch (e.kind) {
      case Expr::Kind::literal:
        r.tag = Operand::Tag::literal;
        r.literal = &e;
        return r;
      case Expr::Kind::query:
        if (std::optional<json::Value> v = singular(*e.path, current)) return Operand::of_node(*v);
        return r;
      case Expr::Kind::function:
        break;
      default:
        return r;  // refused by the parser
    }
    switch (e.function) {
      case Function::length: {
        Operand arg = value(*e.children[0], current);
        if (arg.tag == Operand::Tag::nothing) return r;
        r.tag = Operand::Tag::count;
        switch (arg.kind()) {
          case json::Kind::string: {
            std::string_view s = arg.string();
            // Code points: every byte that does not continue a sequence.
            r.count = static_cast<std::uint64_t>(std::count_if(s.begin(), s.end(), [](char c) {
              return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }));
            return r;
          }
          case json::Kind::array:
          case json::Kind::object:
            r.count = arg.node.size();
            return r;
          default:
            return Operand{};
        }
      }
      case Function::count: {
        Scratch found(*this);
        r.tag = Operand::Tag::count;
        r.count = filter_nodes(*e.children[0]->path, current, *found).size();
        return r;
      }
      case Function::value: {
        const Path& path = *e.children[0]->path;
        if (path.singular) {
          if (std::optional<json::Value> v = singular(path, current)) return Operand::of_node(*v);
          return r;
        }
        Scratch found(*this);
        const Values& list = filter_nodes(path, current, *found, 2);
        if (list.size() == 1) return Operand::of_node(list[0]);
        return r;
      }
      default:
        return r;
    }
  }

  bool regex_call(const Expr& e, const json::Value& current) {
    Operand subject = value(*e.children[0], current);
    if (subject.tag == Operand::Tag::nothing || subject.kind() != json::Kind::string) return false;
    const Regex* regex = nullptr;
    bool whole = e.function == Function::match;
    if (e.constant_pattern) {
      regex = e.regex.get();
    } else {
      Operand pattern = value(*e.children[1], current);
      if (pattern.tag == Operand::Tag::nothing || pattern.kind() != json::Kind::string)
        return false;
      regex = cached_regex(pattern.string(), whole);
    }
    if (!regex) return false;
    if (!matcher_) matcher_ = std::make_unique<Matcher>();
    // Matching costs about one step per subject byte; a match that ran into the engine's limit
    // counts as much work as a large subtree, so a filter full of them still ends in time.
    std::string_view text = subject.string();
    charge(1 + text.size() / 8);
    bool hit_limit = false;
    bool found = regex->matches(text, *matcher_, &hit_limit);
    if (hit_limit) charge(kMatchLimit / 10);
    return found;
  }

  // Patterns taken from the document, compiled once per evaluation.
  const Regex* cached_regex(std::string_view pattern, bool whole) {
    auto& cache = whole ? whole_cache_ : search_cache_;
    auto it = cache.find(std::string(pattern));
    if (it != cache.end()) return it->second.get();
    if (cache.size() >= 1024) cache.clear();
    charge(pattern.size() + 1);
    auto regex = Regex::compile(pattern, whole);
    const Regex* r = regex.get();
    cache.emplace(std::string(pattern), std::move(regex));
    return r;
  }

  const QueryData& query_;
  json::Value root_;
  const EvalOptions& options_;
  std::uint64_t work_ = 0;
  static constexpr std::size_t kKeepAll = static_cast<std::size_t>(-1);
  std::size_t keep_ = kKeepAll;  // nodes the current segment's list keeps
  std::uint64_t counted_ = 0;    // result nodes past the kept ones
  BlockTable<Entry>* entries_ = nullptr;
  std::unique_ptr<Matcher> matcher_;
  std::vector<Values> pool_;
  std::vector<Frame> walk_;  // the descendant walk's frames, kept for their memory
  std::unordered_map<const Path*, Values> absolute_;
  std::unordered_map<std::string, std::shared_ptr<const Regex>> whole_cache_, search_cache_;
};

}  // namespace
}  // namespace detail

support::Result<NodeList> evaluate_nodes(const Query& query, const json::Value& root,
                                         const EvalOptions& options) {
  auto data = std::make_unique<detail::NodeListData>();
  data->query = detail::QueryData::share(query);
  try {
    detail::Evaluator(*data->query, root, options).run(*data);
  } catch (const detail::LimitExceeded& e) {
    return support::error(std::string(e.message));
  } catch (const std::bad_alloc&) {
    return support::error(std::string(kResultTooLarge));
  }
  return detail::NodeListData::make(std::move(data));
}

support::Result<std::vector<Match>> evaluate(const Query& query, const json::Value& root,
                                             const EvalOptions& options) {
  auto nodes = evaluate_nodes(query, root, options);
  if (!nodes) return support::error(nodes.error());
  std::vector<Match> out;
  out.reserve(nodes->size());
  for (std::size_t i = 0; i < nodes->size(); ++i) out.push_back({nodes->value(i), nodes->path(i)});
  return out;
}

}  // namespace jsonpath
