// The bitmap-file reader and the packed-DIB helpers. Takes .bmp/.dib files
// (with or without the 14-byte file header; 12-, 40-, 108- and 124-byte
// information headers) and hands on one block the renderer can sample: a
// 40-byte header, its colour table or three masks, and bottom-up rows padded
// to four bytes. Run-length-encoded files are refused. Pictures longer than
// MaxPictureSide (images/picturedecoder.h) on a side are shrunk to it as they
// are read, into 32 bits, and a colour table is never longer than the bit
// count can use.
#pragma once

#include "render/dibtypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Resource id of the built-in logo.
inline constexpr int IDB_LOGO = 140;

// More rows than the renderer's row table holds are refused.
inline constexpr int32_t MaxDibRows = 32768;

// Colour-table entries of a packed DIB: biClrUsed, or 2^biBitCount when that
// is 0 and the bit count is at most 8.
uint32_t DibColourCount(const BITMAPINFOHEADER* header);
// First byte of pixel row 0: after biSize and the colour table, or after the
// three masks for BI_BITFIELDS.
const uint8_t* DibBits(const BITMAPINFOHEADER* header);
uint8_t* DibBits(BITMAPINFOHEADER* header);
// Bytes in one stored row, padded to four: ((bits x width + 31) / 32) x 4.
// 0 when the width or bit count is negative or the size does not fit 31 bits.
uint32_t DibStride(int64_t width, int64_t bitCount);

// Opens a picture or video file to read: non-blocking (a FIFO put in its
// place must not stall), close-on-exec, by the bytes of its name, and only
// when what was opened is a regular file. The descriptor, or -1.
int OpenPictureFile(const char* fileName);

// Reads a bitmap file into a new packed DIB (free it with FreeDib), or null.
BITMAPINFOHEADER* LoadDibFile(const char* fileName);
// The same from a file opened by OpenPictureFile,
// read from where it stands; the descriptor is closed.
BITMAPINFOHEADER* LoadDibDescriptor(int fd);
// The same from an open stream at its current position (used for in-memory
// data too). The stream is left open.
BITMAPINFOHEADER* LoadDibStream(std::FILE* file);
// Reads the file header (if any), the information header and the colour table
// or masks into a new block and leaves the stream at the first pixel byte.
// The header in the block is always the 40-byte form with biSizeImage and
// biClrUsed filled in; biHeight keeps its sign and the masks are the file's
// (LoadDibStream turns top-down rows over and converts unusual masks). Null
// for files the reader refuses; only run-length files leave a message (112).
BITMAPINFOHEADER* ReadDibHeader(std::FILE* file);
void FreeDib(BITMAPINFOHEADER* dib);
// A new zero-filled 32-bit BI_RGB packed DIB (bottom-up, resolutions 0) for
// decoders to fill; null for sizes the renderer does not address or no memory.
BITMAPINFOHEADER* NewRgb32Dib(int32_t width, int32_t height);

// The program's built-in bitmap of that id, as a read-only packed DIB without
// file header; null for any id but IDB_LOGO.
const BITMAPINFOHEADER* LoadDibResource(int id);
// True when dib is the built-in logo exactly as it was made (start-up refuses
// to run otherwise, silently).
bool CheckLogoDib(const BITMAPINFOHEADER* dib);
// CheckLogoDib of the default picture.
bool CheckDefaultDib();
