// Configuration tree: a tagged node with ordered children and text properties.
#include "qvshare/qvshare_ref.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Keys are looked up as the C strings the callers hand in, without a copy.
struct QvtKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

struct QvtNode {
    std::string name;
    QvtNode* parent = nullptr;
    std::vector<QvtNode*> children;
    size_t index = 0;                                       // position among the parent's children
    std::vector<std::pair<std::string, std::string>> props; // in the order first set
    std::unordered_map<std::string, size_t, QvtKeyHash, std::equal_to<>> propIndex; // key -> place in props
};

namespace {

QvtNode* asNode(void* node) {
    return static_cast<QvtNode*>(node);
}

// Deletes depth first and leaves the parent's list alone, so the caller has to unlink the top node
// before this runs.
void freeNode(QvtNode* node) {
    for (QvtNode* child : node->children)
        freeNode(child);
    delete node;
}

} // namespace

extern "C" {

QVS_API QvtNode* qvtRefNewNode(const char* name) {
    QvtNode* node = new QvtNode;
    node->name = name ? name : "";
    return node;
}

QVS_API QvtNode* qvtRefAddChild(QvtNode* parent, const char* name) {
    // A null parent gives null, not a detached root that nobody would know to free.
    if (!parent) return nullptr;
    QvtNode* node = qvtRefNewNode(name);
    node->parent = parent;
    // Taken before the push, when the list's size is still the new node's position: 0 for the
    // first child.
    node->index = parent->children.size();
    parent->children.push_back(node);
    return node;
}

QVS_API void qvtRefSetProp(QvtNode* node, const char* key, const char* text) {
    if (!node || !key) return;
    // A key set again keeps its place; the last text set wins.
    const auto [at, added] = node->propIndex.try_emplace(key, node->props.size());
    if (added)
        node->props.emplace_back(key, text ? text : "");
    else
        node->props[at->second].second = text ? text : "";
}

QVS_API void qvtRefFreeTree(QvtNode* root) {
    if (!root) return;
    if (QvtNode* parent = root->parent) {
        // A subtree leaves its parent's list; later siblings move up one place.
        auto& list = parent->children;
        // Without this the parent would keep a pointer to a deleted node. Freeing child 1 of four
        // moves the old 2 and 3 to 1 and 2.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(root->index));
        for (size_t i = root->index; i < list.size(); ++i)
            list[i]->index = i;
    }
    freeNode(root);
}

QVS_API int HOST_QVS_CC qvtNodeGetName(void* node, char* buffer, int size) {
    if (!node || !buffer || size <= 0) return 0;
    const std::string& name = asNode(node)->name;
    // One byte is kept for the NUL: "motor" with size 4 copies "mot" and returns 3, while size 6
    // takes all five characters.
    size_t n = name.size() < static_cast<size_t>(size) ? name.size() : static_cast<size_t>(size) - 1;
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

QVS_API void* HOST_QVS_CC qvtNodeEnum(void* node, int index) {
    if (!node || index < 0) return nullptr;
    auto& list = asNode(node)->children;
    return static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : nullptr;
}

QVS_API void* HOST_QVS_CC qvtNodeGetNext(void* node) {
    if (!node) return nullptr;
    QvtNode* self = asNode(node);
    if (!self->parent) return nullptr;
    auto& list = self->parent->children;
    return self->index + 1 < list.size() ? list[self->index + 1] : nullptr;
}

QVS_API int HOST_QVS_CC qvtNPropGetText(void* node, const char* key, char* buffer, int maxChars) {
    if (!node || !key || !buffer || maxChars < 0) return 0;
    const QvtNode* self = asNode(node);
    const auto at = self->propIndex.find(std::string_view(key));
    if (at != self->propIndex.end()) {
        const auto& prop = self->props[at->second];
        size_t n = prop.second.size() < static_cast<size_t>(maxChars) ? prop.second.size()
                                                                      : static_cast<size_t>(maxChars);
        std::memcpy(buffer, prop.second.data(), n);
        buffer[n] = 0;
        return 1;
    }
    return 0;
}

} // extern "C"
