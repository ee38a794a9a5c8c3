// The XML reader: one table row or more per parser rule, lookup,
// unescaping, deep and wide inputs, and file loading.
#include <gtest/gtest.h>

#include <string>

#include "database/xml.h"
#include "test_xml_dump.h"
#include "vt_test.h"

namespace {

struct Row {
    const char* input;
    const char* dump;
};

const Row kRules[] = {
    // 1. the terminating zero; unclosed elements stay, their text is dropped
    {"", ""},
    {"<a>text", "a"},
    {"<a><b>text", "a(b)"},
    {"<", "~"},
    // 2. "/>" anywhere closes the current element
    {"<a/>", "a"},
    {"<ab/>", "ab"},
    {"<a/b>t</a>", "a/b{t}"},
    {"<a name/>", "a"},
    {"<r><a>t/>u</a><b/></r>", "r(a) b"},
    {"<r><a><!-- <x/> --></a><b/></r>", "r(a) b"},
    {"<r><a k=\"1/>2\"><b/></r>", "r(a[k=~] b)"},
    {"<r><a></x/><b/></r>", "r(a b)"},
    // 3. '<' in text: end tags, instructions, comments, new elements
    {"<a>hi</a>", "a{hi}"},
    {"<a>hi</b>", "a{hi}"},
    {"<a>hi</>", "a{hi}"},
    {"<a></a>", "a"},
    {"<a> \n</a>", "a{ \n}"},
    {"<a>\n  <b/>\n</a>", "a(b)"},
    {"<a>x<b>y</b>z</a>", "a(b{y})"},
    {"<r><a/><b/></r>", "r(a b)"},
    {"<r><a></a>\n<b>t</b></r>", "r(a b{t})"},
    {"<r><a/></a><b/></r>", "r(a) b"},
    {"<?xml version=\"1.0\"?>\n<d><s><n a=\"1\"/></s></d>", "d(s(n[a=1]))"},
    {"<a>x<?p q?>y</a>", "a{y}"},
    {"<a>x<!-- c -->y</a>", "a{x<!-- c -->y}"},
    {"<!--><a/>", "a"},
    {"<!-- <b> --><a/>", "a"},
    {"<a>x<!--y</a>", "a"},
    {"<a>x<!-", "a"},
    {"<a>x<!", "a"},
    {"<!DOCTYPE d [<!ENTITY e \"v\">]><d/>", "d"},
    {"<!DOCTYPE d><d/>", "d"},
    {"<a><!DOCTYPE x>t</a>", "a{<!DOCTYPE x>t}"},
    {"<a><![CDATA[x]]></a>", "a{<![CDATA[x]]>}"},
    {"<a><![CDATA[<b>]]></a>", "a(b{]]>})"},
    // 4. '>' in each state
    {"<>t</>", "~{t}"},
    {"<a x=\"1\">t</a>", "a[x=1]{t}"},
    {"<a flag>t</a>", "a{t}"},
    {"<a k=>t</a>", "a[k=~]{t}"},
    {"<a k=\"x>y\"</a>", "a[k=~]{y\"}"},
    {"<a k=\"x>y\"/>", "a[k=~]"},
    // 5. '=' in an attribute name; elsewhere ordinary
    {"<a k =\"1\"/>", "a[k =1]"},
    {"<a k=\"1\" k=\"2\"/>", "a[k=1,k=2]"},
    {"<a=b/>", "a=b"},
    {"<a flag b=\"1\"/>", "a[flag b=1]"},
    {"<a>x=y</a>", "a{x=y}"},
    // 6. only the double quote delimits values
    {"<a k='1' j=\"2\"/>", "a[k=2]"},
    {"<a k=b c=\"1\"/>", "a[k=1]"},
    {"<a k=\"1\"j=\"2\"/>", "a[k=1,j=2]"},
    {"<a k=\"x<y=&amp;\n\"/>", "a[k=x<y=&amp;\n]"},
    {"<a k=\"\"/>", "a[k=]"},
    {"<a\"b/>", "a\"b"},
    {"<a>\"q\"</a>", "a{\"q\"}"},
    {"<a k=  \"v\"/>", "a[k=v]"},
    // 7. comments end at the first "-->" counted from the '!'
    {"<a>1<!-- x -- y -->2</a>", "a{1<!-- x -- y -->2}"},
    {"<a>1<!---->2</a>", "a{1<!---->2}"},
    // 8. whitespace ends a name, and is kept in texts
    {"<a\tk=\"1\"\n/>", "a[k=1]"},
    {"< a/>", "a"},
    {"<a\r\n\v\fk=\"1\"/>", "a[k=1]"},
    // 9. other characters start names; special ones before a name are dropped
    {"<-a/>", "a"},
    {"<=/a=/>", "a="},
    {"<\xc3\xa9 k=\"\xc3\xbc\">\xc3\x9f</\xc3\xa9>", "\xc3\xa9[k=\xc3\xbc]{\xc3\x9f}"},
    {"\xef\xbb\xbf<a/>", "a"},
    {"<a \xff=\"1\"/>", "a[\xff=1]"},
    {"&amp;<a>&lt;b&gt;</a>", "a{&lt;b&gt;}"},
    // end tags beyond the document element never close the root
    {"</x><a/>", "a"},
    {"hello</x><a/>", "a"},
    {"/><a/>", "a"},
    {"<?x/><d><s/></d>", "d(s)"},
    {"<a/></x></y><b/>", "a b"},
    {"<a></a></a></a><b><c/></b>", "a b(c)"},
    {"<d><s/></d></d></d><e/>", "d(s) e"},
};

TEST(XmlParse, RuleTable) {
    for (const Row& r : kRules) {
        XmlNode* root = xml_parse(r.input);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(xml_dump(root), r.dump) << "input: " << r.input;
        EXPECT_EQ(root->name, nullptr);
        EXPECT_EQ(root->text, nullptr);
        EXPECT_EQ(root->next, nullptr) << r.input;
        EXPECT_EQ(root->attribute_count, 0);
        EXPECT_TRUE(xml_links_consistent(root)) << r.input;
        xml_free(root);
    }
}

TEST(XmlParse, Utf16EndsAtFirstZeroByte) {
    // '<' then the terminating zero: one nameless element, nothing more.
    const char utf16[] = {'<', 0, 'a', 0, '/', 0, '>', 0, 0, 0};
    XmlNode* root = xml_parse(utf16);
    EXPECT_EQ(xml_dump(root), "~");
    xml_free(root);
}

TEST(XmlParse, AttributeLookup) {
    XmlNode* root = xml_parse("<a x =\"1\" q='2' e=> ");
    const XmlNode* a = root->first_child;
    EXPECT_EQ(xml_attribute(a, "x"), nullptr);
    EXPECT_STREQ(xml_attribute(a, "x "), "1");
    EXPECT_EQ(xml_attribute(a, "q"), nullptr);
    EXPECT_EQ(a->attribute_count, 2);  // q took no value, e never started
    xml_free(root);

    root = xml_parse("<a k=\"1\" K=\"x\" k=\"2\" e=\"\"/>");
    a = root->first_child;
    EXPECT_STREQ(xml_attribute(a, "k"), "1");
    EXPECT_STREQ(xml_attribute(a, "K"), "x");
    EXPECT_STREQ(xml_attribute(a, "e"), "");
    EXPECT_EQ(xml_attribute(a, "missing"), nullptr);
    EXPECT_EQ(xml_attribute(root, "k"), nullptr);
    EXPECT_EQ(xml_attribute(nullptr, "k"), nullptr);
    xml_free(root);
}

TEST(XmlParse, UnescapeTable) {
    const Row rows[] = {
        {"&lt;a&gt;", "<a>"},
        {"&amp;lt;", "&amp;lt;"},
        {"&&lt;", "&<"},
        {"&gt;&lt;", "><"},
        {"&lt", "&lt"},
        {"&l", "&l"},
        {"&", "&"},
        {"a&#60;b", "a&#60;b"},
        {"&gt", "&gt"},
        {"&lt;&lt;&lt;", "<<<"},
        {"", ""},
        {"&quot;&lT;", "&quot;&lT;"},
    };
    for (const Row& r : rows) {
        std::string s = r.input;
        std::vector<char> buf(s.begin(), s.end());
        buf.push_back('\0');
        xml_unescape(buf.data());
        EXPECT_STREQ(buf.data(), r.dump) << r.input;
    }
    xml_unescape(nullptr);
}

TEST(XmlParse, DeepNestingNeedsNoStack) {
    const int depth = 1000000;
    std::string text;
    text.reserve(depth * 3 + 8);
    for (int i = 0; i < depth; ++i) text += "<a>";
    text += "x";
    XmlNode* root = xml_parse(text.c_str());
    int n = 0;
    const XmlNode* cur = root->first_child;
    while (cur && cur->first_child) {
        cur = cur->first_child;
        ++n;
    }
    EXPECT_EQ(n, depth - 1);
    // Written at a depth so negative that no line is indented.
    char* out = static_cast<char*>(malloc(16));
    uint32_t cap = 16, len = 0;
    xml_write_element(root->first_child, -2 * depth, &out, &cap, &len);
    EXPECT_EQ(len, static_cast<uint32_t>(depth) * 9 - 4);  // "<a>\n" + "</a>\n" each, innermost "<a/>\n"
    free(out);
    xml_free(root);
}

TEST(XmlParse, ManyAttributesGrowInLinearTime) {
    const int count = 100000;
    std::string text = "<a";
    for (int i = 0; i < count; ++i) text += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    text += "/>";
    XmlNode* root = xml_parse(text.c_str());
    const XmlNode* a = root->first_child;
    ASSERT_EQ(a->attribute_count, count);
    EXPECT_STREQ(xml_attribute(a, "k99999"), "99999");
    EXPECT_STREQ(a->attributes[12345].name, "k12345");
    xml_free(root);
}

TEST(XmlParse, LoadFile) {
    std::string dir = vt_test_tmpdir();
    std::string path = dir + "/d.xml";
    ASSERT_TRUE(vt_test_write_text(path, "<?xml version=\"1.0\"?>\n<d title=\"T\"><s><n/></s></d>\n"));
    XmlNode* root = xml_load_file(path.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(xml_dump(root), "d[title=T](s(n))");
    xml_free(root);

    ASSERT_TRUE(vt_test_write_text(dir + "/empty.xml", ""));
    root = xml_load_file((dir + "/empty.xml").c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->first_child, nullptr);
    xml_free(root);

    EXPECT_EQ(xml_load_file((dir + "/missing.xml").c_str()), nullptr);
    // A folder or a device with no size is no description.
    XmlNode* d = xml_load_file(dir.c_str());
    if (d) {
        EXPECT_EQ(d->first_child, nullptr);
    }
    xml_free(d);
    XmlNode* z = xml_load_file("/dev/zero");
    if (z) {
        EXPECT_EQ(z->first_child, nullptr);
    }
    xml_free(z);
    xml_free(nullptr);
}

}  // namespace
