<?xml version="1.0" encoding="UTF-8"?>
<!-- A bibliography in XSL-FO for Apache FOP (the export dialog's "PDF (FOP)"
     and "RTF (FOP)"): the headings of a table of contents when there is one,
     then each record as an entry with its number, author, title,
     publication, extent, series, notes and ISBN. The text is set in DejaVu,
     which FOP embeds through FOP/fop.xconf, so that accented, Greek and
     Cyrillic letters print. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:fo="http://www.w3.org/1999/XSL/Format">
  <xsl:output method="xml" encoding="UTF-8" indent="no"/>

  <xsl:template match="/">
    <fo:root font-family="DejaVu Sans" font-size="9.5pt" line-height="1.3">
      <fo:layout-master-set>
        <fo:simple-page-master master-name="page" page-height="29.7cm" page-width="21cm"
                               margin-top="1.5cm" margin-bottom="1.5cm"
                               margin-left="2cm" margin-right="2cm">
          <fo:region-body margin-top="1cm" margin-bottom="1cm"/>
          <fo:region-before extent="0.8cm"/>
          <fo:region-after extent="0.8cm"/>
        </fo:simple-page-master>
      </fo:layout-master-set>
      <fo:page-sequence master-reference="page">
        <fo:static-content flow-name="xsl-region-before">
          <fo:block font-size="8pt" border-bottom="0.5pt solid black">Halvik
            <xsl:if test="//AdditionalTag/yearIssueNumber[normalize-space(.) != '']">
              <xsl:text> </xsl:text><xsl:value-of select="//AdditionalTag/yearIssueNumber"/>
            </xsl:if>
          </fo:block>
        </fo:static-content>
        <fo:static-content flow-name="xsl-region-after">
          <fo:block font-size="8pt" text-align="end"><fo:page-number/></fo:block>
        </fo:static-content>
        <fo:flow flow-name="xsl-region-body">
          <fo:block>
            <xsl:apply-templates select="*"/>
          </fo:block>
        </fo:flow>
      </fo:page-sequence>
    </fo:root>
  </xsl:template>

  <!-- The custom nodes only fill the page header. -->
  <xsl:template match="AdditionalTag"/>

  <!-- A heading of the table of contents, smaller at each level. -->
  <xsl:template match="*[starts-with(local-name(), 'level_')]">
    <xsl:variable name="depth" select="substring-after(local-name(), 'level_')"/>
    <fo:block font-weight="bold" keep-with-next.within-page="always"
              space-before="{12 - $depth * 2 + 4}pt" space-after="4pt">
      <xsl:attribute name="font-size">
        <xsl:choose>
          <xsl:when test="$depth = 1">14pt</xsl:when>
          <xsl:when test="$depth = 2">12pt</xsl:when>
          <xsl:otherwise>10.5pt</xsl:otherwise>
        </xsl:choose>
      </xsl:attribute>
      <xsl:value-of select="@CallNumber"/>
      <xsl:if test="normalize-space(@Value) != ''">
        <xsl:text> </xsl:text><xsl:value-of select="@Value"/>
      </xsl:if>
    </fo:block>
    <xsl:apply-templates select="*"/>
  </xsl:template>

  <xsl:template match="*[local-name()='record']">
    <fo:block space-after="6pt" keep-together.within-page="always"
              start-indent="0.8cm" text-indent="-0.8cm">
      <xsl:if test="*[local-name()='recno']">
        <fo:inline font-weight="bold"><xsl:value-of select="*[local-name()='recno']"/>. </fo:inline>
      </xsl:if>
      <xsl:variable name="author"
                    select="*[local-name()='datafield'][@tag='100' or @tag='110' or @tag='111'][1]"/>
      <xsl:if test="$author">
        <fo:inline font-weight="bold">
          <xsl:call-template name="subfields">
            <xsl:with-param name="field" select="$author"/>
            <xsl:with-param name="codes" select="'abcdq'"/>
          </xsl:call-template>
        </fo:inline>
        <xsl:text>. </xsl:text>
      </xsl:if>
      <fo:inline font-style="italic">
        <xsl:call-template name="subfields">
          <xsl:with-param name="field" select="*[local-name()='datafield'][@tag='245'][1]"/>
          <xsl:with-param name="codes" select="'abnp'"/>
        </xsl:call-template>
      </fo:inline>
      <xsl:for-each select="*[local-name()='datafield'][@tag='245'][1]/*[local-name()='subfield'][@code='c']">
        <xsl:text> / </xsl:text><xsl:value-of select="normalize-space(.)"/>
      </xsl:for-each>
      <xsl:call-template name="area">
        <xsl:with-param name="field" select="*[local-name()='datafield'][@tag='250'][1]"/>
        <xsl:with-param name="codes" select="'ab'"/>
      </xsl:call-template>
      <xsl:call-template name="area">
        <xsl:with-param name="field" select="*[local-name()='datafield'][@tag='264' or @tag='260'][1]"/>
        <xsl:with-param name="codes" select="'abc'"/>
      </xsl:call-template>
      <xsl:call-template name="area">
        <xsl:with-param name="field" select="*[local-name()='datafield'][@tag='300'][1]"/>
        <xsl:with-param name="codes" select="'abce'"/>
      </xsl:call-template>
      <xsl:for-each select="*[local-name()='datafield'][@tag='490']">
        <xsl:text>. - (</xsl:text>
        <xsl:call-template name="subfields">
          <xsl:with-param name="field" select="."/>
          <xsl:with-param name="codes" select="'av'"/>
        </xsl:call-template>
        <xsl:text>)</xsl:text>
      </xsl:for-each>
      <xsl:for-each select="*[local-name()='datafield'][@tag='020']/*[local-name()='subfield'][@code='a']">
        <xsl:text>. - ISBN </xsl:text><xsl:value-of select="normalize-space(.)"/>
      </xsl:for-each>
      <xsl:for-each select="*[local-name()='datafield'][@tag='022']/*[local-name()='subfield'][@code='a']">
        <xsl:text>. - ISSN </xsl:text><xsl:value-of select="normalize-space(.)"/>
      </xsl:for-each>
    </fo:block>
  </xsl:template>

  <xsl:template match="*">
    <xsl:apply-templates select="*"/>
  </xsl:template>

  <!-- An area of the description after ". - ", when its field is there. -->
  <xsl:template name="area">
    <xsl:param name="field"/>
    <xsl:param name="codes"/>
    <xsl:if test="$field">
      <xsl:text>. - </xsl:text>
      <xsl:call-template name="subfields">
        <xsl:with-param name="field" select="$field"/>
        <xsl:with-param name="codes" select="$codes"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- The subfields of a field whose codes are listed, joined by blanks,
       without the punctuation that closes the last one in the record. -->
  <xsl:template name="subfields">
    <xsl:param name="field"/>
    <xsl:param name="codes"/>
    <xsl:variable name="chosen" select="$field/*[local-name()='subfield'][contains($codes, @code)]"/>
    <xsl:for-each select="$chosen">
      <xsl:if test="position() &gt; 1"><xsl:text> </xsl:text></xsl:if>
      <xsl:choose>
        <xsl:when test="position() = last()">
          <xsl:call-template name="unpunctuated">
            <xsl:with-param name="text" select="normalize-space(.)"/>
          </xsl:call-template>
        </xsl:when>
        <xsl:otherwise><xsl:value-of select="normalize-space(.)"/></xsl:otherwise>
      </xsl:choose>
    </xsl:for-each>
  </xsl:template>

  <!-- A text without its closing " /", " :", " ;", ",", "=" or ".". -->
  <xsl:template name="unpunctuated">
    <xsl:param name="text"/>
    <xsl:variable name="last" select="substring($text, string-length($text))"/>
    <xsl:choose>
      <xsl:when test="string-length($text) &gt; 1 and contains('/:;,=. ', $last)">
        <xsl:call-template name="unpunctuated">
          <xsl:with-param name="text" select="substring($text, 1, string-length($text) - 1)"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
