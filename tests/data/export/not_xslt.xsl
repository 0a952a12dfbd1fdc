<?xml version="1.0" encoding="UTF-8"?>
<!-- XML, but no style sheet. -->
<catalogue><title>Not a style sheet</title></catalogue>
