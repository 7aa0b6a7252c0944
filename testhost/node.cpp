// Configuration trees for tests, over the reference library's nodes.
#include "testhost/testhost.h"

namespace th {

// A Node made from a name is a root and owns the whole tree under it.
Node::Node(const char* name) : node_(qvtRefNewNode(name)), owner_(true) {}

Node::Node(QvtNode* node, bool owner) : node_(node), owner_(owner) {}

Node::~Node() {
    // Child wrappers own nothing; freeing the root frees their nodes, and a second free would hit
    // deleted memory.
    if (owner_) qvtRefFreeTree(node_);
}

Node& Node::prop(const char* key, const std::string& text) {
    qvtRefSetProp(node_, key, text.c_str());
    return *this;
}

Node& Node::child(const char* name) {
    // Held by pointer, so the reference returned stays valid as children_ grows.
    children_.push_back(std::unique_ptr<Node>(new Node(qvtRefAddChild(node_, name), false)));
    return *children_.back();
}

} // namespace th
