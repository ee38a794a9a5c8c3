// The text buffer, the builders and setters, the serialiser and escaping,
// and round trips through the reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "database/xml.h"
#include "test_xml_dump.h"

namespace {

// Takes ownership of a malloc'd result and frees it. A null result maps to "<null>", so it cannot
// pass for an empty string.
std::string take(char* s) {
    std::string r = s ? s : "<null>";
    free(s);
    return r;
}

// The buffer doubles its capacity until the text plus three spare bytes fit. Appending "xyz" gives
// len 7, and 7 + 3 > 8, so the capacity grows to 16.
TEST(XmlBuffer, DoublesUntilThreeSpareBytes) {
    char* text = static_cast<char*>(malloc(8));
    memcpy(text, "abcd", 5);
    uint32_t cap = 8, len = 4;
    xml_buffer_printf(&text, &cap, &len, "%s", "xyz");
    EXPECT_EQ(cap, 16u);
    EXPECT_EQ(len, 7u);
    EXPECT_STREQ(text, "abcdxyz");
    xml_buffer_printf(&text, &cap, &len, "%d", 123456);  // 7 + 6 + 3 = 16: still fits
    EXPECT_EQ(cap, 16u);
    // 14 + 3 = 17 exceeds 16, so the capacity doubles to 32.
    xml_buffer_printf(&text, &cap, &len, "!");
    EXPECT_EQ(cap, 32u);
    EXPECT_STREQ(text, "abcdxyz123456!");
    free(text);
}

TEST(XmlBuffer, LongPiecesAndEmptyStart) {
    std::string big(5000, 'q');
    char* text = nullptr;
    uint32_t cap = 0, len = 0;  // no block yet: grows from a minimum
    // This piece is far larger than one doubling, so growth must keep going until 5005 + 3 fits.
    // The length is 1 + 5000 + 1 + 2 + 1 = 5005.
    xml_buffer_printf(&text, &cap, &len, "<%s|%d>", big.c_str(), 42);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(len, 5005u);
    EXPECT_GE(cap, len + 3);
    EXPECT_EQ(std::string(text), "<" + big + "|42>");
    xml_buffer_printf(&text, &cap, &len, "%s", "");
    EXPECT_EQ(len, 5005u);
    free(text);

    // A live block is passed with a capacity of 0. Growth goes by the capacity given, and must
    // still leave room for len 2 plus three spare bytes.
    char* block = static_cast<char*>(malloc(256));
    cap = 0;
    len = 0;
    xml_buffer_printf(&block, &cap, &len, "ab");
    EXPECT_STREQ(block, "ab");
    EXPECT_GE(cap, 5u);
    free(block);
}

TEST(XmlWrite, LiteralForms) {
    XmlNode* a = xml_new_element("a");
    xml_set_attribute(a, "k", "v");
    // An element with no text and no children is written self-closing, followed by a newline.
    EXPECT_EQ(take(xml_to_string(a)), "<a k=\"v\"/>\n");

    xml_set_text(a, "t");
    // When text is set, children are not written, so "hidden" does not appear.
    xml_append_child(a, "hidden");
    EXPECT_EQ(take(xml_to_string(a)), "<a k=\"v\">t</a>\n");
    xml_free(a);

    XmlNode* r = xml_new_element("r");
    XmlNode* s = xml_append_child(r, "s");
    xml_append_child(s, "n");
    XmlNode* m = xml_append_child(r, "m");
    xml_set_text(m, "x");
    EXPECT_EQ(s->parent, r);
    EXPECT_EQ(r->first_child->next, m);
    // Each nesting level adds two spaces of indent.
    EXPECT_EQ(take(xml_to_string(r)), "<r>\n  <s>\n    <n/>\n  </s>\n  <m>x</m>\n</r>\n");
    xml_free(r);

    XmlNode* nameless = xml_new_element(nullptr);
    xml_append_child(nameless, "c");
    // A null name is written as an empty tag name, in both the open and the close tag.
    EXPECT_EQ(take(xml_to_string(nameless)), "<>\n  <c/>\n</>\n");
    xml_set_text(nameless, "t");
    EXPECT_EQ(take(xml_to_string(nameless)), "<>t</>\n");
    xml_free(nameless);

    // A valueless attribute, as the reader leaves one.
    XmlNode* root = xml_parse("<a k=>");
    // An attribute the reader left without a value is written as an empty quoted value.
    EXPECT_EQ(take(xml_to_string(root->first_child)), "<a k=\"\"/>\n");
    xml_free(root);
    // A null node gives an empty string, not null, since take() would otherwise return "<null>".
    EXPECT_EQ(take(xml_to_string(nullptr)), "");
}

TEST(XmlWrite, SettersFormatNumbers) {
    XmlNode* a = xml_new_element("a");
    xml_set_attribute(a, "k", "1");
    xml_set_attribute(a, "j", "2");
    // Writes into the second attribute's name buffer to create a duplicate name that the setter
    // itself would not produce.
    a->attributes[1].name[0] = 'k';  // now two attributes named k
    // Only the first attribute named k is updated. No third one is added, and the renamed one
    // keeps "2".
    xml_set_attribute(a, "k", "3");
    EXPECT_STREQ(a->attributes[0].value, "3");
    EXPECT_STREQ(a->attributes[1].value, "2");
    xml_set_attribute_float(a, "f", 1.5f);
    xml_set_attribute_int(a, "i", -1);
    xml_set_attribute_uint(a, "u", static_cast<uint32_t>(-1));
    xml_set_attribute_float(a, "big", 1e32f);
    EXPECT_STREQ(xml_attribute(a, "f"), "1.500000");
    EXPECT_STREQ(xml_attribute(a, "i"), "-1");
    EXPECT_STREQ(xml_attribute(a, "u"), "4294967295");
    EXPECT_EQ(strtof(xml_attribute(a, "big"), nullptr), 1e32f);  // not cut at 31 characters
    // The six attributes are k, the renamed k, f, i, u and big.
    EXPECT_EQ(a->attribute_count, 6);

    xml_set_text_float(a, 1.5f);
    EXPECT_STREQ(a->text, "1.500000");
    // The precise setter writes twelve decimals, where the plain one writes six.
    xml_set_text_float_precise(a, 1.5f);
    EXPECT_STREQ(a->text, "1.500000000000");
    xml_set_text_uint(a, 4000000000u);
    EXPECT_STREQ(a->text, "4000000000");
    xml_set_text_float_precise(a, -3.4e38f);
    EXPECT_EQ(strtof(a->text, nullptr), -3.4e38f);
    xml_free(a);
}

TEST(XmlWrite, EscapeTable) {
    // Only '<' and '>' become entities; '&' is left as it is.
    EXPECT_EQ(take(xml_escape("plain & simple")), "plain & simple");
    EXPECT_EQ(take(xml_escape("a<b>c")), "a&lt;b&gt;c");
    EXPECT_EQ(take(xml_escape("")), "");
    EXPECT_EQ(take(xml_escape("<")), "&lt;");
    std::string lt(100, '<'), expect;
    for (int i = 0; i < 100; ++i) expect += "&lt;";
    EXPECT_EQ(take(xml_escape(lt.c_str())), expect);
    // escape then unescape is the identity for texts without the entities
    std::mt19937 rng(7);
    // The letters spell parts of "&lt;" and "&gt;", so random strings often come close to the
    // entities. sizeof minus one keeps the terminating zero out of the draw.
    const char alphabet[] = "<>&ltg;a ";
    for (int n = 0; n < 300; ++n) {
        std::string s;
        int len = rng() % 40;
        for (int i = 0; i < len; ++i) s += alphabet[rng() % (sizeof alphabet - 1)];
        // Strings that already contain an entity are skipped, because unescaping would turn it
        // into a bracket the input never had.
        if (s.find("&lt;") != std::string::npos || s.find("&gt;") != std::string::npos) continue;
        char* e = xml_escape(s.c_str());
        xml_unescape(e);
        EXPECT_EQ(take(e), s);
    }
}

TEST(XmlWrite, LongOutputReturnedWhole) {
    XmlNode* r = xml_new_element("r");
    for (int i = 0; i < 2000; ++i) xml_set_text(xml_append_child(r, "item"), "0123456789");
    std::string out = take(xml_to_string(r));
    // 4 + 2000 * 26 + 5 bytes must come back whole, and parsing them must find all 2000 children.
    EXPECT_EQ(out.size(), 4u + 2000u * 26u + 5u);  // "<r>\n", 2000 x "  <item>0123456789</item>\n", "</r>\n"
    XmlNode* back = xml_parse(out.c_str());
    int n = 0;
    for (const XmlNode* c = back->first_child->first_child; c; c = c->next) ++n;
    EXPECT_EQ(n, 2000);
    xml_free(back);
    xml_free(r);
}

// Random trees over a safe alphabet survive serialise-then-parse unchanged.
TEST(XmlWrite, RoundTripRandomTrees) {
    std::mt19937 rng(1234);
    // Draws a length from min_len to max_len inclusive, then that many characters from the
    // alphabet.
    auto word = [&](const char* alphabet, int min_len, int max_len) {
        std::string s;
        int n = min_len + rng() % (max_len - min_len + 1);
        size_t a = strlen(alphabet);
        for (int i = 0; i < n; ++i) s += alphabet[rng() % a];
        return s;
    };
    const char* names = "abcdefghijklmnopqrstuvwxyz_0123456789";
    // Values leave out the double quote and '>', and texts leave out '<', '>' and '/'. These are
    // the characters the reader treats as value ends, tag starts or closes, so escaping never
    // matters here.
    const char* values = "abcXYZ019 _.,;:&'!?()[]{}#%*+-=/<\n\t";
    const char* texts = "abcXYZ019 _.,;:&'!?()[]{}#%*+=\"\n\t";
    for (int trial = 0; trial < 200; ++trial) {
        XmlNode* top = xml_new_element(word("abc", 1, 3).c_str());
        std::vector<XmlNode*> open{top};
        int nodes = 1 + rng() % 40;
        for (int i = 0; i < nodes; ++i) {
            XmlNode* parent = open[rng() % open.size()];
            // A node with text would not have its children written, so no child is added under it.
            if (parent->text) continue;
            XmlNode* c = xml_append_child(parent, word(names, 1, 6).c_str());
            int attrs = rng() % 4;
            // Names drawn from eight letters often repeat. The setter replaces the earlier value,
            // so no duplicate attribute reaches the output.
            for (int k = 0; k < attrs; ++k)
                xml_set_attribute(c, word("abcdefgh", 1, 4).c_str(), word(values, 0, 12).c_str());
            // About one node in three gets text and is closed to further children; the rest may
            // become parents.
            if (rng() % 3 == 0)
                xml_set_text(c, word(texts, 1, 12).c_str());
            else
                open.push_back(c);
        }
        std::string out = take(xml_to_string(top));
        XmlNode* back = xml_parse(out.c_str());
        // Parsing yields a root whose children stand for the document, so its dump is compared
        // with the dump of the single top node.
        EXPECT_EQ(xml_dump(back), xml_dump_node(top)) << out;
        xml_free(back);
        xml_free(top);
    }
}

}  // namespace
