/*
 * Parses an HTML fragment with Gumbo and writes its text by walking the tree in document order.
 * Each node is sorted into a kind, and the kind decides what is written before its children, what
 * follows them and whether they are visited at all. Blocks simply add their line breaks, so the
 * result may hold surplus ones. The parse tree is owned by a smart pointer that frees it on every
 * way out.
 */
#include "internal/text/html_text.h"

#include <gumbo.h>

#include <memory>
#include <vector>

namespace qb::text {
namespace {

enum class Kind { kText, kIgnored, kLineBreak, kListItem, kBlock, kRow, kContainer };

Kind KindOf(const GumboNode& node) {
  switch (node.type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      return Kind::kText;
    case GUMBO_NODE_TEMPLATE:
      return Kind::kIgnored;
    case GUMBO_NODE_ELEMENT:
      break;
    default:
      return Kind::kContainer;  // comments: no children, so nothing
  }
  // The node's data is a union, so the tag may be read only now that the other node types have
  // returned.
  switch (node.v.element.tag) {
    case GUMBO_TAG_BR:
      return Kind::kLineBreak;
    case GUMBO_TAG_LI:
      return Kind::kListItem;
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
      return Kind::kIgnored;
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_PRE:
      return Kind::kBlock;
    case GUMBO_TAG_TR:
      return Kind::kRow;
    default:
      // Other tags write nothing themselves but their children are still walked. Table cells land
      // here, so the cells "a" and "b" of a row come out as "ab".
      return Kind::kContainer;
  }
}

const GumboVector* ChildrenOf(const GumboNode& node) {
  if (node.type == GUMBO_NODE_ELEMENT) return &node.v.element.children;
  return nullptr;
}

// What is written once an element's children are done.
const char* ClosingText(Kind kind) {
  switch (kind) {
    case Kind::kListItem:
    case Kind::kRow:
      return "\n";
    case Kind::kBlock:
      return "\n\n";
    default:
      return nullptr;
  }
}

struct OutputDeleter {
  // Borrowed, so the options must outlive the output. The static ones in HtmlText do.
  const GumboOptions* options;
  void operator()(GumboOutput* output) const { gumbo_destroy_output(options, output); }
};

}  // namespace

std::optional<std::string> HtmlText(std::string_view html) {
  static const GumboOptions options = [] {
    GumboOptions o = kGumboDefaultOptions;
    o.fragment_context = GUMBO_TAG_BODY;
    o.fragment_namespace = GUMBO_NAMESPACE_HTML;
    o.max_errors = 0;  // the parse errors are of no use here
    return o;
  }();
  std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&options, html.data(), html.size()), OutputDeleter{&options});
  if (!output || !output->root) return std::nullopt;

  // Depth-first walk with an explicit stack, so that deeply nested markup
  // cannot exhaust the thread's stack. A frame with `closing` set writes the
  // text that follows an element's children.
  struct Frame {
    const GumboNode* node;
    bool closing;
  };
  std::vector<Frame> stack;
  auto push_children = [&stack](const GumboNode& node) {
    const GumboVector* children = ChildrenOf(node);
    if (!children) return;
    // Pushed last to first, so that the first child is popped first. Counting down this way also
    // copes with an empty list, as the unsigned index stops at 0.
    for (unsigned i = children->length; i-- > 0;) {
      stack.push_back({static_cast<const GumboNode*>(children->data[i]), false});
    }
  };
  push_children(*output->root);

  std::string out;
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    Kind kind = KindOf(*frame.node);
    if (frame.closing) {
      // Never null here, because a closing frame is pushed only for a kind that has closing text.
      out += ClosingText(kind);
      continue;
    }
    switch (kind) {
      case Kind::kText:
        out += frame.node->v.text.text;
        continue;
      case Kind::kIgnored:
        continue;
      case Kind::kLineBreak:
        out += '\n';
        continue;
      case Kind::kListItem:
        // Starts the bullet on its own line: "Intro<li>A</li>" gives "Intro", a line feed, then
        // the bullet. After an earlier item the line feed is already there.
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += "\u2022 ";
        break;
      default:
        break;
    }
    // Must be pushed before the children, so that it lies beneath them and is popped once they and
    // all their descendants are written.
    if (ClosingText(kind)) stack.push_back({frame.node, true});
    push_children(*frame.node);
  }
  return out;
}

}  // namespace qb::text
