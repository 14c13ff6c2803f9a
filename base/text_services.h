// Text screen, cursor, BIOS-call and DOS-memory services.
#pragma once
#include <cstdint>

constexpr uint16_t TEXT_SEGMENT = 0xB800;

uint16_t call_video_bios(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);
void write_text(uint16_t row, uint16_t col, uint16_t attr, const char* text);
void clear_text_screen();
uint16_t get_cursor(); // row in the high byte, column in the low byte
void set_cursor(uint16_t row, uint16_t col);
uint8_t read_attribute();
void hide_cursor(uint16_t hide);
void write_char(uint8_t ch, uint8_t colour, uint16_t count);

uint16_t largest_free_paragraphs();
uint16_t alloc_paragraphs(uint16_t paragraphs); // segment, or 0 when DOS refuses
int16_t free_paragraphs(uint16_t segment);      // 0, or -1 on DOS error 7 or 9
