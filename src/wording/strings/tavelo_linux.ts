<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The program's texts as they read on Linux: the keys are named as the keyboard names them
     here (Ctrl for the shortcut modifier, Super beside it); every other text stays as written. -->
<TS version="2.1" language="es">
<context>
    <name>Tavelo</name>
    <message>
        <source>⌘%1</source>
        <translation>Ctrl+%1</translation>
    </message>
    <message>
        <source>↑↓ · ⏎ pegar · ⌘1–9 · ⌘⌫ borrar · esc</source>
        <translation>↑↓ · ⏎ pegar · Ctrl+1–9 · Ctrl+⌫ borrar · esc</translation>
    </message>
    <message>
        <source>⌃⌘V</source>
        <translation>Super+Ctrl+V</translation>
    </message>
</context>
</TS>
