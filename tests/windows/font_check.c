// font_check FACE TEXT: asks Windows' font mapper (GDI, which draws the Qt program's text on Windows) for
// the face FACE, prints the face it gives, and ends with exit status 0 when that face has a glyph of its
// own for every character of TEXT, 1 when it lacks one (the character would be an empty box), 2 on a
// wrong call.
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3)
        return 2;
    HDC dc = CreateCompatibleDC(NULL);
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, argv[1]);
    if (!dc || !font)
        return 2;
    SelectObject(dc, font);
    wchar_t face[LF_FACESIZE];
    GetTextFaceW(dc, LF_FACESIZE, face);
    const int length = (int)wcslen(argv[2]);
    WORD glyphs[256];
    if (length > 256 || GetGlyphIndicesW(dc, argv[2], length, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
        return 2;
    int missing = 0;
    for (int i = 0; i < length; ++i)
        missing += glyphs[i] == 0xffff;
    char utf8[4 * LF_FACESIZE];
    WideCharToMultiByte(CP_UTF8, 0, face, -1, utf8, sizeof utf8, NULL, NULL);
    printf("%s %d\n", utf8, missing);
    return missing == 0 ? 0 : 1;
}
