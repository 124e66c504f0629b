<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ZRQTApplicationInformation</name>
    <message>
        <source>LOCALIZED_LANGUAGE_CODE</source>
        <translation>de</translation>
    </message>
</context>
</TS>
