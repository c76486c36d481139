#include "content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace kestran {
namespace {

struct TypeCase {
  std::string bytes;
  const char* path;
  const char* type;
};

TEST(ContentTypeTest, SignatureFirstThenExtension) {
  const std::string png("\x89PNG\r\n\x1a\n....", 12);
  const TypeCase cases[] = {
      // The page's own files.
      {"<!DOCTYPE html>\n<html>", "index.html", "text/html"},
      {"'use strict';\nconst A = 1;", "app.js", "text/javascript"},
      {"@import url(x);\nbody{}", "style.css", "text/css"},
      // HTML signatures: after white space, any case, a whole tag.
      {" \n\t<!doctype HTML>", "wallet", "text/html"},
      {"<html lang=en>", "page.txt", "text/html"},
      {"<body>", "x.js", "text/html"},
      {"<!-- note -->", "x.css", "text/html"},
      {"<bold>", "x.css", "text/css"},
      {"<b", "x.css", "text/css"},
      // Binary signatures.
      {png, "icon.bin", "image/png"},
      {"GIF89a...", "a.js", "image/gif"},
      {"\xFF\xD8\xFF\xE0", "a", "image/jpeg"},
      {"wOF2....", "f.css", "font/woff2"},
      {"%PDF-1.7", "doc.txt", "application/pdf"},
      {"PK\x03\x04", "a.json", "application/zip"},
      // ".svg" skips the signatures: an SVG is XML text.
      {"<?xml version=\"1.0\"?><svg/>", "logo.svg", "image/svg+xml"},
      {"<html>", "logo.svg", "image/svg+xml"},
      {"<?xml version=\"1.0\"?>", "feed", "text/xml"},
      // Extension table.
      {"a", "x.less", "text/css"},
      {"a", "x.sass", "text/css"},
      {"a", "x.styl", "text/css"},
      {"a", "x.csv", "text/csv"},
      {"a", "x.html", "text/html"},
      {"a", "x.ico", "image/vnd.microsoft.icon"},
      {"a", "x.mjs", "text/javascript"},
      {"{}", "x.json", "application/json"},
      {"{}", "x.jsonld", "application/ld+json"},
      {"a", "x.mp4", "video/mp4"},
      {"a", "x.bin", "application/octet-stream"},
      {"a", "x.rtf", "application/rtf"},
      {"a", "x.txt", "text/plain"},
      {"a", "x.png", "text/html"},     // unknown extension
      {"a", "js", "text/javascript"},  // no ".": the whole path
      {"a", "wallet", "text/html"},
      {"", "", "text/html"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " <- " + c.bytes);
    EXPECT_EQ(ContentTypeOf(c.bytes, c.path), c.type);
  }
}

}  // namespace
}  // namespace kestran
