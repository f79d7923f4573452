// Synthetic documents of a given size in the shapes the benchmark measures.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class Shape {
    letters,          // German letters: umlauts, attributes, fonts, soft line ends, styles, variables
    plain,            // printable text, one hard line end per paragraph
    denseAttributes,  // an attribute switch every few words
    headersFooters,   // a header and a footer line every few lines, with page numbers
    includes,         // text with included files between
};

constexpr Shape allShapes[] = {Shape::letters, Shape::plain, Shape::denseAttributes, Shape::headersFooters,
                               Shape::includes};

const char* ShapeName(Shape shape);

struct GeneratedDocument {
    std::string path;                 // the document to convert
    std::vector<std::string> inputs;  // every file the conversion reads, the document first
    size_t sourceBytes = 0;           // the bytes of all inputs together
};

// Writes a document of about `bytes` source bytes (included files counted)
// into `directory`; included files lie beside it under names the document
// gives. The text is the same for the same arguments.
GeneratedDocument WriteDocument(Shape shape, size_t bytes, const std::string& directory);

// The document as bytes, for sizes small enough to hold; included files are
// returned as (name, bytes) pairs.
std::string DocumentBytes(Shape shape, size_t bytes, std::vector<std::pair<std::string, std::string>>* included);
