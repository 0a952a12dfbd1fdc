<?xml version="1.0"?>
<!-- The MARC text lines of the records of a MARCXML collection, each record
     its leader and then its lines, and an empty line after it: control fields
     "tag text", data fields "tag i1i2 $c value $c value " (a missing indicator
     a blank, empty subfields left out, line breaks made blanks). White space
     alone between elements goes, as a parser that drops such text reads the
     document; xml:space="preserve" keeps it. Elements are known by their
     local names, attributes of no namespace only. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:strip-space elements="*"/>

  <xsl:template match="/">
    <xsl:for-each select="/*/*[local-name()='record']">
      <xsl:value-of select="*[local-name()='leader']"/>
      <xsl:text>&#10;</xsl:text>
      <xsl:for-each select="*[local-name()='controlfield']">
        <xsl:value-of select="@*[local-name()='tag' and namespace-uri()='']"/>
        <xsl:text> </xsl:text>
        <xsl:call-template name="text"/>
        <xsl:text>&#10;</xsl:text>
      </xsl:for-each>
      <xsl:for-each select="*[local-name()='datafield']">
        <xsl:value-of select="@*[local-name()='tag' and namespace-uri()='']"/>
        <xsl:text> </xsl:text>
        <xsl:value-of select="substring(concat(@*[local-name()='ind1' and namespace-uri()=''], ' '), 1, 1)"/>
        <xsl:value-of select="substring(concat(@*[local-name()='ind2' and namespace-uri()=''], ' '), 1, 1)"/>
        <xsl:text> </xsl:text>
        <xsl:for-each select="*[local-name()='subfield'][string(.) != '']">
          <xsl:text>$</xsl:text>
          <xsl:value-of select="@*[local-name()='code' and namespace-uri()='']"/>
          <xsl:text> </xsl:text>
          <xsl:call-template name="text"/>
          <xsl:text> </xsl:text>
        </xsl:for-each>
        <xsl:text>&#10;</xsl:text>
      </xsl:for-each>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="text">
    <xsl:value-of select="translate(., '&#13;&#10;', '  ')"/>
  </xsl:template>
</xsl:stylesheet>
