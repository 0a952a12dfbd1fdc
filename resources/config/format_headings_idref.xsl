<?xml version="1.0" encoding="UTF-8"?>
<!--
  IdRef answers (Solr, wt=xml) made into heading lines for the authority
  searches: one line per document, "$a " + the short heading, then " $0 (IDREF)"
  + the IdRef number when the answer gives it. The program makes each line a
  100 field. Documents without a heading give no line.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>

  <xsl:template match="/">
    <xsl:for-each select="//result/doc">
      <xsl:variable name="heading" select="normalize-space(str[@name='affcourt_z'])"/>
      <xsl:variable name="ppn" select="normalize-space(str[@name='ppn_z'])"/>
      <xsl:if test="$heading != ''">
        <xsl:text>$a </xsl:text>
        <xsl:value-of select="$heading"/>
        <xsl:if test="$ppn != ''">
          <xsl:text> $0 (IDREF)</xsl:text>
          <xsl:value-of select="$ppn"/>
        </xsl:if>
        <xsl:text>&#10;</xsl:text>
      </xsl:if>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
