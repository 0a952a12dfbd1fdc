#pragma once

// A parsed JSON document kept as its UTF-8 text and one small entry a value
// (where it begins, its parent, its name or place, its members or elements):
// about 24 bytes a value whatever its kind. Strings and numbers are decoded
// only when they are read, so that a document of millions of values is read
// in one pass and kept in little more than its own size. Members keep the
// document's order; a name given twice keeps its first place and takes the
// last value.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class JsonIndex
{
public:
    enum class Kind : unsigned char { Null, Boolean, Number, String, Array, Object };
    // Deeper documents are refused while they are read, so that nothing that
    // walks the tree recurses without bound. Real records are a few levels
    // deep.
    static constexpr int kMaxDepth = 256;

    // Reads a JSON text (RFC 8259, UTF-8, a byte order mark allowed): false,
    // and nothing kept, when it is not JSON, is nested deeper than kMaxDepth
    // levels or is larger than 4 GiB. The text is shared, not copied.
    bool parse(const QByteArray &utf8);
    // Why the last parse failed, for messages and logs.
    const QString &error() const { return m_error; }
    bool isParsed() const { return !m_nodes.empty(); }

    // Values are numbered from the root, 0, in the order the text gives
    // them; a value that a name given again replaced is no longer reached
    // from the root.
    static constexpr int root() { return 0; }
    Kind kind(int node) const;
    int parent(int node) const { return m_nodes[std::size_t(node)].parent; }
    // Members of an object or elements of an array, in order.
    int count(int node) const { return int(m_nodes[std::size_t(node)].count); }
    int child(int node, int i) const
    {
        return m_children[std::size_t(m_nodes[std::size_t(node)].children) + std::size_t(i)];
    }
    // The place of an array element in its array; -1 for a member or the root.
    int position(int node) const;
    // The levels above the node: 0 for the root.
    int depth(int node) const;
    // A member's name; an element's place as decimal text; rootName for the root.
    QString name(int node, const QString &rootName) const;
    // The member of an object named name (UTF-8), -1 when there is none.
    int member(int object, std::string_view name) const;

    // A scalar's JSON text (a string with its quotes), "null", or an empty
    // object's or array's "{}" or "[]"; nothing for an object or an array
    // that holds something.
    QString json(int node) const;
    // A string's characters; any other value as json().
    QString value(int node) const;
    // The value's JSON text, compact or with each member and element on a
    // line of its own indent blanks deeper per level (indent >= 0), written
    // as the JSON library writes its values.
    void write(int node, std::string &out, int indent = -1) const;

private:
    struct Node
    {
        std::uint32_t start;    // the value's first byte in the text
        std::uint32_t key;      // a member's name (its opening quote), an element's place
        std::int32_t parent;    // -1 for the root
        std::uint32_t count;    // members or elements
        std::uint32_t children; // where they are listed in m_children
    };
    // The nodes in blocks: a table of millions grows without being moved.
    class NodeTable
    {
    public:
        Node &operator[](std::size_t i) { return m_blocks[i >> kShift][i & kMask]; }
        const Node &operator[](std::size_t i) const { return m_blocks[i >> kShift][i & kMask]; }
        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        void push_back(const Node &node)
        {
            if ((m_size & kMask) == 0)
                m_blocks.push_back(std::make_unique<Node[]>(kMask + 1));
            (*this)[m_size++] = node;
        }
        void clear()
        {
            m_blocks.clear();
            m_size = 0;
        }

    private:
        static constexpr std::size_t kShift = 15;
        static constexpr std::size_t kMask = (std::size_t(1) << kShift) - 1;
        std::vector<std::unique_ptr<Node[]>> m_blocks;
        std::size_t m_size = 0;
    };

    bool fail(const QString &why);
    void linkChildren();
    void dropRepeatedNames(int object);
    // A member's name: the text's own bytes, or decoded into scratch when it
    // holds an escape.
    std::string_view keyOf(int node, std::string &scratch) const;
    void writeScalar(int node, std::string &out) const;
    void writeAt(int node, std::string &out, int indent, int level) const;

    QByteArray m_text;
    NodeTable m_nodes;
    std::vector<std::int32_t> m_children;
    // Objects of many members find a name through their members sorted by
    // name, kept in m_sorted from the given place.
    std::vector<std::pair<std::int32_t, std::uint32_t>> m_sortedAt;
    std::vector<std::int32_t> m_sorted;
    QString m_error;
};
